import { describe, expect, it } from 'vitest';
import type { ExcludeHits } from '../api/app';
import { exclusionNote } from './exclusions';

const home = '/home/ann';
const roots = [home, '/home/ann/dev'];
const hits: ExcludeHits = {
  'node_modules/': [
    { root: '/home/ann/dev', folders: 1203 },
    { root: home, folders: 2 },
  ],
  '/Backups': [{ root: home, folders: 1 }],
  '*.iso': [],
};

describe('exclusionNote', () => {
  it.each([
    ['node_modules/', hits, roots, 'kept out 1,205 folders under ~/dev, ~'],
    ['/Backups', hits, roots, 'kept out 1 folder under ~'],
    ['*.iso', hits, roots, 'nothing kept out in the last scan'],
    // Added since the last scan; no scan yet; a name that is also an object's own word.
    ['build/', hits, roots, 'matched under ~, ~/dev'],
    ['node_modules/', null, roots, 'matched under ~, ~/dev'],
    ['constructor', hits, ['/mnt/data'], 'matched under /mnt/data'],
    ['build/', undefined, [], 'no roots yet'],
  ])('%s with %j', (pattern, h, r, want) => {
    expect(exclusionNote(pattern, h, r, home).text).toBe(want);
  });

  it('counts each root in the tooltip', () => {
    expect(exclusionNote('node_modules/', hits, roots, home).title).toBe(
      '~/dev: 1,203 folders · ~: 2 folders',
    );
  });
});
