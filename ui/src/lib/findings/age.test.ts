import { describe, expect, it } from 'vitest';
import type { Item } from '../api/cleanup';
import { normaliseCleanup } from '../state/cleanup';
import { filterByAge, hiddenLine, projectCount, untouchedFor } from './age';

const NOW = Date.UTC(2026, 5, 1);
const DAY = 86400;
const ago = (days: number) => NOW / 1000 - days * DAY;
const row = (path: string, lastActive?: number): Item => ({ path, size: 1, lastActive });

describe('untouchedFor', () => {
  it.each([
    ['any time shows a project active today', 0, ago(0), true],
    ['any time shows one active in the future', 0, ago(-5), true],
    ['exactly N days ago', 90, ago(90), true],
    ['a second short of N days', 90, ago(90) + 1, false],
    ['a day past N days', 90, ago(91), true],
    ['active today', 30, ago(0), false],
    ['active in the future (a clock set wrong)', 30, ago(-400), false],
    ['no activity time', 180, undefined, true],
    ['an activity time of 0 (unknown)', 180, 0, true],
  ])('%s (%i days)', (_, days, lastActive, shown) => {
    expect(untouchedFor(row('/h/dev/p/node_modules', lastActive), days, NOW)).toBe(shown);
  });
});

describe('filterByAge', () => {
  const report = normaliseCleanup({
    nodeModules: [
      row('/h/dev/old/node_modules', ago(200)),
      row('/h/dev/new/node_modules', ago(3)),
      row('/h/dev/odd/node_modules'),
    ],
    artifacts: [row('/h/dev/new/dist', ago(3)), row('/h/dev/mid/.next', ago(45))],
    caches: [row('/h/.cache/pip', ago(1))],
    groups: [{ key: 'apps', title: 'A', sub: '', items: [row('/h/.cache/app', ago(1))] }],
  });

  it('leaves out the newer project rows and nothing else', () => {
    const { report: shown, hidden } = filterByAge(report, 30, NOW);
    expect(shown.nodeModules.map((it) => it.path)).toEqual([
      '/h/dev/old/node_modules',
      '/h/dev/odd/node_modules',
    ]);
    expect(shown.artifacts.map((it) => it.path)).toEqual(['/h/dev/mid/.next']);
    expect(shown.caches).toBe(report.caches);
    expect(shown.groups).toBe(report.groups);
    expect(hidden.map((it) => it.path)).toEqual(['/h/dev/new/node_modules', '/h/dev/new/dist']);
    expect(hiddenLine(hidden)).toBe('1 newer project hidden');
    expect(report.nodeModules).toHaveLength(3);
  });

  it('hands back the report itself when nothing is hidden', () => {
    expect(filterByAge(report, 0, NOW)).toEqual({ report, hidden: [] });
    expect(filterByAge(report, 2, NOW).report).toBe(report);
    const old = normaliseCleanup({ nodeModules: [row('/h/dev/old/node_modules', ago(200))] });
    expect(filterByAge(old, 180, NOW).report).toBe(old);
  });

  it('counts projects by the folder holding each row', () => {
    const rows = [
      row('/h/dev/a/node_modules'),
      row('/h/dev/a/dist/'),
      row('/h/dev/b/node_modules'),
      row('/h/work/a/node_modules'),
    ];
    expect(projectCount(rows)).toBe(3);
    expect(hiddenLine(rows)).toBe('3 newer projects hidden');
    expect(hiddenLine([])).toBe('');
  });
});
