import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Item } from '../api/cleanup';
import { FakeApi } from '../testing/fake_api';
import { startClean } from './clean';
import { normaliseCleanup } from './cleanup';
import { markRefusal, selectItem, showUntouchedFor } from './selection';
import { resetForTest, store } from './store.svelte';

const HOME = '/Users/ann';
const places = { names: ['Documents', '.Trash'], endings: ['.photoslibrary'] };
const OUTSIDE = 'refusing to touch anything outside /Users/ann';

describe('which folders the disk map offers to queue', () => {
  it.each([
    ['a folder in the home folder', HOME + '/dev/app', ''],
    ['a folder inside a protected one', HOME + '/Documents/old', ''],
    [
      'a protected folder',
      HOME + '/Documents',
      "Nuvra won't touch ~/Documents itself — she has standards. Pick something inside it instead.",
    ],
    [
      'the Trash folder',
      HOME + '/.Trash',
      "Nuvra won't touch ~/.Trash itself — she has standards. Pick something inside it instead.",
    ],
    [
      'a media library anywhere',
      HOME + '/Pictures/Photos.photoslibrary',
      "That's a media library, not a folder — deleting it means losing the library. Nuvra refuses; use the owning app.",
    ],
    ['the home folder', HOME, OUTSIDE],
    ['a folder beside it with a longer name', '/Users/anna/x', OUTSIDE],
    ['a folder outside it', '/usr/lib', OUTSIDE],
  ])('%s', (_, path, want) => {
    expect(markRefusal(path, HOME, places)).toBe(want);
  });

  it('keeps to the home rule without a list of protected places, and refuses all without a home', () => {
    expect(markRefusal(HOME + '/Documents', HOME, undefined)).toBe('');
    expect(markRefusal(HOME + '/Documents', HOME, { names: null, endings: null })).toBe('');
    expect(markRefusal('/x/y', '', places)).toBe('refusing to touch anything outside ');
  });
});

describe('the age filter and the selection', () => {
  const NOW = Date.UTC(2026, 5, 1);
  const ago = (days: number) => NOW / 1000 - days * 86400;
  const row = (id: string, lastActive?: number): Item => ({
    id,
    path: '/h/dev/' + id + '/node_modules',
    size: 1,
    lastActive,
  });
  const old = row('old', ago(120));
  const fresh = row('fresh', ago(10));
  const unknown = row('unknown');
  const build = { ...row('fresh', ago(10)), id: 'fresh-dist', path: '/h/dev/fresh/dist' };
  const cache = { ...row('cache', ago(1)), path: '/h/.cache/pip' };

  beforeEach(() => {
    resetForTest();
    store.setCleanup(
      normaliseCleanup({ nodeModules: [old, fresh, unknown], artifacts: [build], caches: [cache] }),
    );
    for (const it of [fresh, old, build, unknown, cache]) selectItem(it, { label: it.id! });
    store.select('s1-m1', { size: 5, label: 'exports', path: '/h/Documents/exports' });
  });
  afterEach(() => vi.unstubAllGlobals());

  it('unticks the rows it hides, so a clean never takes one out of view', async () => {
    showUntouchedFor(90, NOW);
    expect(store.untouchedDays).toBe(90);
    const shown = ['old', 'unknown', 'cache', 's1-m1'];
    expect([...store.selected.keys()]).toEqual(shown);

    const api = new FakeApi().on('POST /api/clean', { status: 409, json: { error: 'busy' } });
    api.install();
    await expect(startClean('trash')).rejects.toThrow('busy');
    expect(api.calls[0].body).toEqual({ ids: shown, mode: 'trash' });

    // Showing every project again ticks nothing back.
    showUntouchedFor(0, NOW);
    expect(store.untouchedDays).toBe(0);
    expect([...store.selected.keys()]).toEqual(shown);
  });

  it('keeps the choice without a report and unticks nothing', () => {
    store.setCleanup(null);
    showUntouchedFor(30, NOW);
    expect(store.untouchedDays).toBe(30);
    expect(store.selected.size).toBe(6);
  });
});
