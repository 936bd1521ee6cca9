import { describe, expect, it, vi } from 'vitest';
import type { CleanOutcome } from '../api/clean';
import type { TreeNode } from '../api/tree';
import { FakeApi } from '../testing/fake_api';
import { useStoreAtHome } from '../testing/store_hooks';
import { collectCleanResult, outcomeToast, trashFolder } from './clean_result';
import { normaliseCleanup } from './cleanup';
import { store } from './store.svelte';

const HOME = '/Users/ann';
const GB = 2 ** 30;

useStoreAtHome(HOME);

const ok = (path: string, freed: number, mode = 'trash'): CleanOutcome => ({
  id: 'x',
  path,
  ok: true,
  freed,
  mode,
});
const failed = (path: string, error: string): CleanOutcome => ({ id: 'y', path, ok: false, error });

describe('the outcome toast', () => {
  it.each([
    [
      'all trashed',
      [ok('/a', GB), ok('/b', GB)],
      'ok',
      6000,
      'NUVRA swept out 2 items — 2.0 GB moved to Trash.',
    ],
    [
      'one deleted for good among trashed ones',
      [ok('/a', GB), ok('/b', GB, 'rm')],
      'ok',
      6000,
      'NUVRA swept out 2 items — 2.0 GB freed.',
    ],
    [
      'one handed to its tool',
      [ok('', GB, 'tool')],
      'ok',
      6000,
      'NUVRA swept out 1 item — 2.0 GB freed.',
    ],
    [
      'one success and one failure',
      [ok('/a', GB), failed('/Users/ann/dev/app', 'in use')],
      'err',
      12000,
      'NUVRA swept out 1 item — 2.0 GB moved to Trash. app stayed: in use',
    ],
    [
      'one success and three failures',
      [failed('/x/first', 'refused'), ok('/a', GB), failed('/x/2', 'b'), failed('/x/3', 'c')],
      'err',
      12000,
      'NUVRA swept out 1 item — 2.0 GB moved to Trash. 3 items stayed. First: first — refused',
    ],
    [
      'only a failure without a path',
      [failed('', 'the tool failed')],
      'err',
      12000,
      'Nothing was removed. It stayed: the tool failed',
    ],
    ['no outcome at all', null, 'err', 12000, 'Nothing was removed. '],
  ])('%s', (_, results, kind, ms, text) => {
    // The total comes from the reply, not from adding up the outcomes.
    expect(outcomeToast({ results, freed: 2 * GB })).toEqual({ text, kind, ms });
  });
});

describe('collecting the outcome', () => {
  it('takes the Trash folder the service names, else home/.Trash', () => {
    expect(trashFolder(HOME, HOME + '/.local/share/Trash/files')).toBe(
      HOME + '/.local/share/Trash/files',
    );
    expect(trashFolder(HOME, '')).toBe(HOME + '/.Trash');
    expect(trashFolder('')).toBe('');
  });

  function tree(): TreeNode {
    const nm: TreeNode = { name: 'node_modules', path: HOME + '/dev/node_modules', size: 3 * GB };
    const dev: TreeNode = { name: 'dev', path: HOME + '/dev', size: 4 * GB, children: [nm] };
    return { name: '~', path: HOME, size: 10 * GB, children: [dev] };
  }

  it('collects the outcome: toast, tree, selection, fresh report', async () => {
    vi.useFakeTimers();
    new FakeApi()
      .on('GET /api/clean-result', {
        json: {
          results: [ok(HOME + '/dev/node_modules', 3 * GB), failed(HOME + '/x', 'gone')],
          freed: 3 * GB,
        },
      })
      .on('GET /api/cleanup', { json: { caches: null, trashSize: 3 * GB } })
      .install();
    const t = tree();
    store.setTreeView({ tree: t, zoom: [t, t.children![0]] });
    store.select('s1-c1', { size: 3 * GB, label: 'nm', path: HOME + '/dev/node_modules' });
    await collectCleanResult();
    expect([store.toastKind, store.toastMsg]).toEqual([
      'err',
      'NUVRA swept out 1 item — 3.0 GB moved to Trash. x stayed: gone',
    ]);
    // Moved, not freed: the bytes show under the Trash folder, in size order.
    expect(store.tree!.size).toBe(10 * GB);
    expect(store.tree!.children!.map((c) => [c.name, c.size])).toEqual([
      ['.Trash', 3 * GB],
      ['dev', GB],
    ]);
    expect(store.zoom.map((z) => [z.name, z.size, z.children?.length])).toEqual([
      ['~', 10 * GB, 2],
      ['dev', GB, 0],
    ]);
    expect(store.selected.size).toBe(0);
    expect(store.cleanup?.trashSize).toBe(3 * GB);
    vi.advanceTimersByTime(11999);
    expect(store.toastMsg).not.toBe('');
    vi.advanceTimersByTime(1);
    expect(store.toastMsg).toBe('');
  });

  it('frees what was deleted for good, and what was trashed outside the scanned root', async () => {
    new FakeApi()
      .on('GET /api/clean-result', {
        json: { results: [ok(HOME + '/dev/node_modules', 3 * GB, 'rm')], freed: 3 * GB },
      })
      .on('GET /api/cleanup', { json: {} })
      .install();
    store.setTreeView({ tree: tree(), zoom: [] });
    await collectCleanResult();
    expect(store.tree!.size).toBe(7 * GB);
    expect(store.tree!.children!.map((c) => c.name)).toEqual(['dev']);

    const dev = tree().children![0];
    store.setTreeView({ tree: dev, zoom: [] });
    new FakeApi()
      .on('GET /api/clean-result', {
        json: { results: [ok(HOME + '/dev/node_modules', 3 * GB)], freed: 3 * GB },
      })
      .on('GET /api/cleanup', { json: {} })
      .install();
    await collectCleanResult();
    expect([store.tree!.size, store.tree!.children]).toEqual([GB, []]);
  });

  it('gives up on a lost outcome, clearing the selection but keeping tree and report', async () => {
    new FakeApi()
      .on('GET /api/clean-result', { status: 404, json: { error: 'no clean yet' } })
      .install();
    store.setTreeView({ tree: tree(), zoom: [] });
    const before = store.tree;
    store.setCleanup(normaliseCleanup({ trashSize: 5 }));
    store.select('s1-c1', { size: 1, label: 'a', path: '/a' });
    await collectCleanResult();
    expect([store.toastKind, store.toastMsg]).toEqual([
      'err',
      'Lost track of that clean — rescan to see where things stand.',
    ]);
    expect(store.selected.size).toBe(0);
    expect(store.tree).toBe(before);
    expect(store.cleanup?.trashSize).toBe(5);
  });

  it('keeps the old report when fetching the new one fails', async () => {
    new FakeApi()
      .on('GET /api/clean-result', { json: { results: [ok('/a', 1)], freed: 1 } })
      .install();
    store.setCleanup(normaliseCleanup({ trashSize: 5 }));
    await collectCleanResult();
    expect(store.toastKind).toBe('ok');
    expect(store.cleanup?.trashSize).toBe(5);
  });
});
