import { describe, expect, it } from 'vitest';
import { count, form, type CountedWord } from './plural';

describe('counted words', () => {
  it.each<[number, CountedWord, string]>([
    [1, 'item', '1 item'],
    [0, 'item', '0 items'],
    [2, 'folder', '2 folders'],
    [1, 'file', '1 file'],
    [1204, 'folder', '1,204 folders'],
    [1, 'application', '1 application'],
    [7, 'place', '7 places'],
  ])('%d %s', (n, word, want) => {
    expect(count(n, word)).toBe(want);
  });

  it.each<[CountedWord, string, string]>([
    ['is', 'is', 'are'],
    ['has', 'has', 'have'],
    ['it', 'it', 'them'],
    ['belongs to a project', 'belongs to a project', 'belong to projects'],
    ['pile', 'pile', 'piles'],
    ['version', 'version', 'versions'],
  ])('%s: one and many', (word, one, many) => {
    expect(form(1, word)).toBe(one);
    expect([0, 2, 13].map((n) => form(n, word))).toEqual([many, many, many]);
  });
});
