import { describe, expect, it, vi } from 'vitest';
import type { TreeNode } from '../api/tree';
import { FakeApi, status } from '../testing/fake_api';
import { useStoreAtHome } from '../testing/store_hooks';
import type { CleanOutcome } from '../api/clean';
import { cleanConfirm, confirmEmptyTrash, confirmList, startClean, toolNote } from './clean';
import { normaliseCleanup } from './cleanup';
import { queueFolder, selectedIdFor, unqueueFolder } from './selection';
import { page, store, type SelectedEntry } from './store.svelte';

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
  it('starts a clean with the ids in selection order, polls and collects the outcome once', async () => {
    const api = new FakeApi()
      .on('POST /api/clean', { json: { ok: true } })
      .on('GET /api/status', {
        json: status({ cleaning: { active: false, done: 2, total: 2, current: '', freed: 2 } }),
      })
      .on('GET /api/clean-result', { json: { results: [ok('/b', 1), ok('/a', 1)], freed: 2 } })
      .on('GET /api/cleanup', { json: {} });
    api.install();
    store.select('s1-c9', { size: 1, label: 'b', path: '/b' });
    store.select('s1-c2', { size: 1, label: 'a', path: '/a' });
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
    store.select('s1-c1', { size: 1, label: 'a', path: '/a' });
    await expect(startClean('trash')).rejects.toThrow('already cleaning — let her finish');
    expect(store.selected.size).toBe(1);
    expect(page.cleanPending).toBe(false);
  });

  it('empties the Trash, dropping its size only on success', async () => {
    const api = new FakeApi().on('POST /api/empty-trash', [
      { status: 500, json: { error: 'Finder said no' } },
      { json: { ok: true } },
    ]);
    api.install();
    store.setStatus(status({ platform: 'macos' }));
    store.setCleanup(normaliseCleanup({ trashSize: 3 * GB }));
    confirmEmptyTrash();
    expect(store.modal).toMatchObject({
      title: 'Empty the Trash?',
      body: 'Everything in ~/.Trash (3.0 GB) will be gone for good.',
      note: 'Finder does the emptying. This is the point of no return.',
      goLabel: 'Empty Trash',
      danger: true,
    });
    await expect(store.modal!.action()).rejects.toThrow('Finder said no');
    expect(store.cleanup?.trashSize).toBe(3 * GB);
    await store.modal!.action();
    expect(store.cleanup?.trashSize).toBe(0);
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
