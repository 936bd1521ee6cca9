import { describe, expect, it } from 'vitest';
import {
  changeOf,
  dateWords,
  formatGrowth,
  growthTag,
  growthWords,
  rowsGrowth,
  since,
} from './growth';

const MB = 2 ** 20;
const GB = 2 ** 30;

// Wednesday 16 Dec 2026, 15:00 local time.
const NOW = new Date(2026, 11, 16, 15, 0).getTime();
const at = (y: number, m: number, d: number, h = 12) => new Date(y, m, d, h).getTime() / 1000;

describe('formatGrowth', () => {
  it.each([
    [52 * MB, '+52 MB'],
    [-1.2 * GB, '\u22121.2 GB'],
    [512, '+512 B'],
    [0, '\u00b10 B'],
  ])('%d reads %s', (bytes, text) => {
    expect(formatGrowth(bytes)).toBe(text);
  });
});

describe('dateWords', () => {
  it.each([
    [at(2026, 11, 16, 1), 'today'],
    [at(2026, 11, 15, 23), 'yesterday'],
    [at(2026, 11, 15, 0), 'yesterday'],
    [at(2026, 11, 14), 'Monday'],
    [at(2026, 11, 10), 'Thursday'],
    [at(2026, 11, 9), '9 Dec'],
    [at(2026, 0, 3), '3 Jan'],
    [at(2025, 11, 20), '20 Dec 2025'],
  ])('%d reads %s', (unix, words) => {
    expect(dateWords(unix, NOW)).toBe(words);
  });

  it('makes no phrase without a baseline', () => {
    expect(since(null, NOW)).toBe('');
    expect(since(at(2026, 11, 9), NOW)).toBe('since 9 Dec');
  });
});

describe('growth of a node', () => {
  const base = at(2026, 11, 15);
  it.each([
    // size, prev, change, tag, words
    [100 * MB, 48 * MB, 'grew', '+52 MB', 'grew 52 MB since yesterday'],
    [1 * GB, 2.2 * GB, 'shrank', '\u22121.2 GB', 'shrank 1.2 GB since yesterday'],
    [5 * MB, null, 'new', 'new', 'new since yesterday'],
    [10 * GB, 10 * GB + 20 * MB, 'same', '', 'about the same since yesterday'],
    [3 * MB, 3 * MB + 1000, 'same', '', 'about the same since yesterday'],
  ])('%d from %s', (size, prev, change, tag, words) => {
    const n = { name: 'x', path: '/x', size, prev };
    expect(changeOf(n, true)).toBe(change);
    expect(growthTag(n, true)).toBe(tag);
    expect(growthWords(n, base, NOW)).toBe(words);
  });

  it('says nothing without a baseline', () => {
    const n = { name: 'x', path: '/x', size: 5, prev: null };
    expect(changeOf(n, false)).toBeNull();
    expect(growthTag(n, false)).toBe('');
    expect(growthWords(n, null, NOW)).toBe('');
  });
});

describe('rowsGrowth', () => {
  it('counts new rows whole and known rows by their change', () => {
    const rows = [
      { path: '/a', size: 3 * GB, prev: 1 * GB },
      { path: '/b', size: 1 * GB, prev: null },
      { path: '/c', size: 1 * GB, prev: 2 * GB },
    ];
    expect(rowsGrowth(rows, true)).toBe(2 * GB);
    expect(rowsGrowth(rows, false)).toBeNull();
  });
});
