import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TreeNode } from '../api/types';
import { FakeApi, status } from '../testing/fake_api';
import {
  cleanConfirm,
  collectCleanResult,
  confirmEmptyTrash,
  confirmList,
  outcomeToast,
  startClean,
  toolNote,
  type CleanOutcome,
} from './clean';
import { normaliseCleanup } from './cleanup';
import { queueFolder, selectedIdFor, unqueueFolder } from './selection';
import { page, resetForTest, store, type SelectedEntry } from './store.svelte';

const HOME = '/Users/ann';
const GB = 2 ** 30;

beforeEach(() => {
  resetForTest();
  store.home = HOME;
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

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

describe('the confirmations', () => {
  const entries: SelectedEntry[] = [
    { size: GB, label: 'app', path: HOME + '/dev/app/node_modules' },
    {
      size: 2 * GB,
      label: 'Chrome',
      path: HOME + '/Library/Caches/Google',
      paths: [HOME + '/Library/Caches/Google', '/Library/Caches/x'],
    },
    { size: 3 * GB, label: 'iOS 17.2', path: '', tool: 'simctl runtime delete' },
    { size: 0, label: 'Label only', path: '' },
  ];

  it('lists each path with a tilde, and tool entries by label and tool', () => {
    expect(confirmList(entries, HOME)).toEqual([
      '~/dev/app/node_modules',
      '~/Library/Caches/Google',
      '/Library/Caches/x',
      'iOS 17.2 — removed by simctl runtime delete',
      'Label only',
    ]);
  });

  it.each([
    [0, ''],
    [1, ' 1 of these is removed by the owning tool (simctl, docker, brew) and cannot be put back.'],
    [
      2,
      ' 2 of these are removed by the owning tool (simctl, docker, brew) and cannot be put back.',
    ],
  ])('notes %i tool entries', (n, note) => {
    const tools = Array.from({ length: n }, (_, i) => ({
      size: 1,
      label: 't' + i,
      path: '',
      tool: 'brew cleanup',
    }));
    expect(toolNote([entries[0], ...tools])).toBe(note);
  });

  it('builds both clean confirmations', async () => {
    const action = vi.fn(async () => {});
    const trash = cleanConfirm('trash', entries, HOME, action);
    expect({ ...trash, items: trash.items?.length }).toEqual({
      title: 'Move to Trash?',
      body: '4 items · 6.0 GB → ~/.Trash',
      items: 5,
      note:
        'Safe & reversible. Space frees up when you empty the Trash (NUVRA has a button for that too).' +
        ' 1 of these is removed by the owning tool (simctl, docker, brew) and cannot be put back.',
      goLabel: 'Trash it',
      action,
    });
    const rm = cleanConfirm('rm', entries.slice(0, 1), HOME, action);
    expect(rm).toEqual({
      title: 'Delete permanently?',
      body: '1 item · 1.0 GB — no takebacks',
      items: ['~/dev/app/node_modules'],
      note: 'Big files, installers, apps and folders picked from Explore are always trashed, never hard-deleted, regardless of this choice.',
      goLabel: 'Out with it',
      danger: true,
      action,
    });
  });
});

describe('talking to the service', () => {
  function tree(): TreeNode {
    const nm: TreeNode = { name: 'node_modules', path: HOME + '/dev/node_modules', size: 3 * GB };
    const dev: TreeNode = { name: 'dev', path: HOME + '/dev', size: 4 * GB, children: [nm] };
    return { name: '~', path: HOME, size: 10 * GB, children: [dev] };
  }

  it('starts a clean with the ids in selection order, polls and collects the outcome once', async () => {
    const api = new FakeApi()
      .on('POST /api/clean', { json: { ok: true } })
      .on('GET /api/status', {
        json: status({ cleaning: { active: false, done: 2, total: 2, current: '', freed: 2 } }),
      })
      .on('GET /api/clean-result', { json: { results: [ok('/b', 1), ok('/a', 1)], freed: 2 } })
      .on('GET /api/cleanup', { json: {} });
    api.install();
    store.selected.set('s1-c9', { size: 1, label: 'b', path: '/b' });
    store.selected.set('s1-c2', { size: 1, label: 'a', path: '/a' });
    await startClean('rm');
    expect(api.calls[0]).toEqual({
      method: 'POST',
      path: '/api/clean',
      body: { ids: ['s1-c9', 's1-c2'], mode: 'rm' },
    });
    await vi.waitFor(() => expect(page.polling).toBe(false));
    expect(api.count('GET /api/clean-result')).toBe(1);
    expect(page.cleanPending).toBe(false);
    expect(store.selected.size).toBe(0);
    expect(store.toastMsg).toBe('NUVRA swept out 2 items — 2 B moved to Trash.');
  });

  it('lets a refused clean throw and keeps the selection', async () => {
    new FakeApi()
      .on('POST /api/clean', { status: 409, json: { error: 'already cleaning — let her finish' } })
      .install();
    store.selected.set('s1-c1', { size: 1, label: 'a', path: '/a' });
    await expect(startClean('trash')).rejects.toThrow('already cleaning — let her finish');
    expect(store.selected.size).toBe(1);
    expect(page.cleanPending).toBe(false);
  });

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
    store.tree = tree();
    store.zoom = [store.tree, store.tree.children![0]];
    store.selected.set('s1-c1', { size: 3 * GB, label: 'nm', path: HOME + '/dev/node_modules' });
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
    store.tree = tree();
    await collectCleanResult();
    expect(store.tree!.size).toBe(7 * GB);
    expect(store.tree!.children!.map((c) => c.name)).toEqual(['dev']);

    const dev = tree().children![0];
    store.tree = dev;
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
    store.tree = tree();
    const before = store.tree;
    store.cleanup = normaliseCleanup({ trashSize: 5 });
    store.selected.set('s1-c1', { size: 1, label: 'a', path: '/a' });
    await collectCleanResult();
    expect([store.toastKind, store.toastMsg]).toEqual([
      'err',
      'Lost track of that clean — rescan to see where things stand.',
    ]);
    expect(store.selected.size).toBe(0);
    expect(store.tree).toBe(before);
    expect(store.cleanup.trashSize).toBe(5);
  });

  it('keeps the old report when fetching the new one fails', async () => {
    new FakeApi()
      .on('GET /api/clean-result', { json: { results: [ok('/a', 1)], freed: 1 } })
      .install();
    store.cleanup = normaliseCleanup({ trashSize: 5 });
    await collectCleanResult();
    expect(store.toastKind).toBe('ok');
    expect(store.cleanup.trashSize).toBe(5);
  });

  it('empties the Trash, dropping its size only on success', async () => {
    const api = new FakeApi().on('POST /api/empty-trash', [
      { status: 500, json: { error: 'Finder said no' } },
      { json: { ok: true } },
    ]);
    api.install();
    store.cleanup = normaliseCleanup({ trashSize: 3 * GB });
    confirmEmptyTrash();
    expect(store.modal).toMatchObject({
      title: 'Empty the Trash?',
      body: 'Everything in ~/.Trash (3.0 GB) will be gone for good.',
      note: 'Finder does the emptying. This is the point of no return.',
      goLabel: 'Empty Trash',
      danger: true,
    });
    await expect(store.modal!.action()).rejects.toThrow('Finder said no');
    expect(store.cleanup.trashSize).toBe(3 * GB);
    await store.modal!.action();
    expect(store.cleanup.trashSize).toBe(0);
    expect([store.toastKind, store.toastMsg]).toEqual(['ok', 'Trash emptied. NUVRA is satisfied.']);
    expect(api.calls[1].body).toEqual({});
  });
});

describe('queueing folders', () => {
  const node: TreeNode = { name: 'Movies', path: HOME + '/Movies', size: 5 };

  it('selects a marked folder under the id and size the service gave, and toggles back', async () => {
    const api = new FakeApi().on('POST /api/mark', { json: { id: 's2-c40', size: 7 * GB } });
    api.install();
    await queueFolder(node);
    expect(api.calls[0].body).toEqual({ path: HOME + '/Movies' });
    expect(store.selected.get('s2-c40')).toEqual({
      size: 7 * GB,
      label: 'Movies',
      path: HOME + '/Movies',
    });
    expect(selectedIdFor(HOME + '/Movies')).toBe('s2-c40');
    expect(selectedIdFor(HOME + '/Movie')).toBe('');
    unqueueFolder(HOME + '/Movies');
    expect(store.selected.size).toBe(0);
  });

  it('sends back the exact bytes of a name the screen cannot show', async () => {
    const api = new FakeApi().on('POST /api/mark', { json: { id: 's2-c41', size: 1 } });
    api.install();
    const odd: TreeNode = {
      name: 'old-\ufffd',
      path: HOME + '/old-\ufffd',
      rawPath: HOME + '/old-%FF',
      size: 1,
    };
    await queueFolder(odd);
    expect(api.calls[0].body).toEqual({ path: HOME + '/old-\ufffd', rawPath: HOME + '/old-%FF' });
  });

  it("shows the service's refusal", async () => {
    new FakeApi()
      .on('POST /api/mark', {
        status: 400,
        json: { error: "that's the whole scan — zoom in and pick what should go" },
      })
      .install();
    await queueFolder(node);
    expect(store.selected.size).toBe(0);
    expect([store.toastKind, store.toastMsg]).toEqual([
      'err',
      "that's the whole scan — zoom in and pick what should go",
    ]);
  });
});
