import { describe, expect, it } from 'vitest';
import type { Finding } from '../findings/findings';
import { biggestGrower, findingGrowth } from './findings_growth';

const GB = 2 ** 30;

function finding(key: string, kind: Finding['kind'], rows: [number, number | null][]): Finding {
  return {
    key,
    kind,
    items: rows.map(([size, prev], i) => ({ path: `/${key}/${i}`, size, prev })),
    size: rows.reduce((s, [size]) => s + size, 0),
    lookOnly: false,
    title: key,
    blurb: '',
  };
}

describe('biggestGrower', () => {
  const fs = [
    finding('nodeModules', 'nodeModules', [
      [3 * GB, 1 * GB],
      [1 * GB, null],
    ]),
    finding('caches', 'caches', [[5 * GB, 4.5 * GB]]),
    finding('trash', 'trash', []),
  ];

  it('names the finding that grew most, by its short name', () => {
    expect(findingGrowth(fs[0], true)).toBe(3 * GB);
    expect(biggestGrower(fs, true)).toEqual({ name: 'node_modules', growth: 3 * GB });
  });

  it('names none below a gigabyte or without a baseline', () => {
    expect(biggestGrower(fs.slice(1), true)).toBeNull();
    expect(biggestGrower(fs, false)).toBeNull();
    expect(findingGrowth(fs[2], true)).toBeNull();
  });
});
