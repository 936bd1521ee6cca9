import { describe, expect, it } from 'vitest';
import {
  ageDays,
  cut,
  formatAge,
  formatBytes,
  formatClock,
  formatEta,
  isWholeDisk,
  leafName,
  rootLabel,
  tildePath,
} from './format';

const GB = 2 ** 30;
const MB = 2 ** 20;

describe('formatBytes', () => {
  it.each([
    [10 * GB - 1, '10.0 GB'],
    [10 * GB, '10 GB'],
    [1.5 * GB, '1.5 GB'],
    [12 * GB, '12 GB'],
    [GB, '1.0 GB'],
    [GB - 1, '1024 MB'],
    [640 * 1024, '640 KB'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [512, '512 B'],
    [0, '0 B'],
    [5.25 * MB, '5.3 MB'],
  ])('%d bytes → %s', (b, want) => {
    expect(formatBytes(b)).toBe(want);
  });
});

describe('times', () => {
  const now = Date.UTC(2025, 0, 31);
  const daysAgo = (d: number) => now / 1000 - d * 86400;

  it.each([
    [0, 'unknown'],
    [daysAgo(0.5), 'today'],
    [daysAgo(12.4), '12 d ago'],
    [daysAgo(95), '3 mo ago'],
    [daysAgo(365 * 2.4), '2.4 y ago'],
  ])('formatAge(%d) → %s', (t, want) => {
    expect(formatAge(t, now)).toBe(want);
  });

  it('ageDays is -1 without a time and fractional otherwise', () => {
    expect(ageDays(0, now)).toBe(-1);
    expect(ageDays(undefined, now)).toBe(-1);
    expect(ageDays(daysAgo(1.5), now)).toBeCloseTo(1.5);
  });

  it.each([
    [187_000, '3:07'],
    [0, '0:00'],
    [59_999, '0:59'],
    [3_600_000, '60:00'],
  ])('formatClock(%d) → %s', (ms, want) => {
    expect(formatClock(ms)).toBe(want);
  });

  it.each([
    [3, '~5 s'],
    [89, '~90 s'],
    [90, '~2 min'],
    [0, ''],
    [-4, ''],
    [Infinity, ''],
    [NaN, ''],
    [42, '~40 s'],
  ])('formatEta(%d) → %s', (s, want) => {
    expect(formatEta(s)).toBe(want);
  });
});

describe('paths', () => {
  const home = '/Users/ann';
  it.each([
    ['/Users/ann', '~'],
    ['/Users/ann/dev/x', '~/dev/x'],
    ['/Users/anna/dev', '/Users/anna/dev'],
    ['/Volumes/Big', '/Volumes/Big'],
    ['', ''],
  ])('tildePath(%s) → %s', (p, want) => {
    expect(tildePath(p, home)).toBe(want);
  });

  it('tildePath leaves paths alone without a known home', () => {
    expect(tildePath('/Users/ann', '')).toBe('/Users/ann');
  });

  it.each([
    ['/', true],
    ['/Volumes/Macintosh HD', true],
    ['/Volumes/Macintosh HD/', true],
    ['/Volumes/Macintosh HD/Users', false],
    ['/Volumes', false],
  ])('isWholeDisk(%s) → %s', (p, want) => {
    expect(isWholeDisk(p)).toBe(want);
    expect(rootLabel(p, home, 'This computer')).toBe(want ? 'This computer' : p);
  });

  it.each([
    ['/a/b/c.txt', 'c.txt'],
    ['/', '/'],
    ['/a/b/', '/a/b/'],
    ['', 'It'],
  ])('leafName(%s) → %s', (p, want) => {
    expect(leafName(p)).toBe(want);
  });

  it('cut keeps n − 1 characters and an ellipsis', () => {
    expect(cut('node_modules', 12)).toBe('node_modules');
    expect(cut('node_modules!', 12)).toBe('node_module…');
  });
});
