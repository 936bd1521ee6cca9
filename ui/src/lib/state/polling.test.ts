import { describe, expect, it, vi } from 'vitest';
import { status, type Reply } from '../testing/fake_api';
import { useFakeService } from '../testing/store_hooks';
import { acceptWelcome, startScan } from './actions';
import { normaliseCleanup } from './cleanup';
import { pollStatus } from './polling';
import { page, store } from './store.svelte';

const run = (ms: number) => vi.advanceTimersByTimeAsync(ms);
const idle = { json: status() };
const tree = { json: { name: 'ann', path: '/Users/ann', size: 10 } };

const api = useFakeService();

describe('pollStatus waits', () => {
  it.each<[string, Reply, number]>([
    ['a running scan', { json: status({ status: 'scanning' }) }, 700],
    [
      'a running clean',
      { json: status({ cleaning: { active: true, done: 0, total: 1, current: '', freed: 0 } }) },
      500,
    ],
    ['the first-run screen', { json: status({ welcomed: false }) }, 1000],
    ['lost contact', { status: 502, json: { error: 'bad gateway' } }, 1500],
  ])('asks again after %s at the right interval', async (_, first, ms) => {
    api.on('GET /api/status', [first, idle]).on('GET /api/clean-result', {
      json: { results: [], freed: 0 },
    });
    const done = pollStatus();
    await run(ms - 1);
    expect(api.count('GET /api/status')).toBe(1);
    await run(1);
    await done;
    expect(api.count('GET /api/status')).toBe(2);
    expect(page.polling).toBe(false);
  });

  it('shows lost contact with the error text and keeps the last good status', async () => {
    api.on('GET /api/status', [
      { json: status({ status: 'scanning', bytes: 5 }) },
      { status: 500, json: { error: 'boom' } },
      idle,
    ]);
    const done = pollStatus();
    await run(700);
    expect(store.toastMsg).toBe('Lost contact with NUVRA — retrying: boom');
    expect(store.toastKind).toBe('err');
    expect(store.status?.bytes).toBe(5);
    await run(1500);
    await done;
  });
});

describe('pollStatus decisions', () => {
  it('fetches the tree and the report once each during a scan, and the report again at the end', async () => {
    api
      .on('GET /api/status', [
        { json: status({ status: 'scanning' }) },
        { json: status({ status: 'scanning', hasTree: true }) },
        { json: status({ status: 'scanning', hasTree: true }) },
        { json: status({ status: 'scanning', hasTree: true, hasCleanup: true }) },
        { json: status({ status: 'done', hasTree: true, hasCleanup: true }) },
      ])
      .on('GET /api/tree', tree)
      .on('GET /api/cleanup', { json: { caches: null } });
    const done = pollStatus();
    await run(4 * 700);
    await done;
    expect(api.count('GET /api/status')).toBe(5);
    expect(api.count('GET /api/tree')).toBe(1);
    expect(api.count('GET /api/cleanup')).toBe(2);
    expect(store.zoom).toEqual([store.tree]);
    expect(store.cleanup?.caches).toEqual([]);
  });

  it('reports a failed scan once and loads what exists', async () => {
    api
      .on('GET /api/status', { json: status({ status: 'error', hasTree: true }) })
      .on('GET /api/tree', tree);
    await pollStatus();
    expect(store.toastMsg).toBe('The scan failed.');
    expect(store.tree?.name).toBe('ann');
    expect(api.count('GET /api/cleanup')).toBe(0);
  });

  it('ends at once and quietly when the tree cannot be fetched, keeping the old report', async () => {
    const old = normaliseCleanup({ trashSize: 7 });
    store.setCleanup(old);
    api
      .on('GET /api/status', {
        json: status({ status: 'done', hasTree: true, hasCleanup: true }),
      })
      .on('GET /api/tree', { status: 500, json: { error: 'gone' } });
    await pollStatus();
    expect(api.count('GET /api/cleanup')).toBe(0);
    expect(store.cleanup).toEqual(old);
    expect(store.toastMsg).toBe('');
    expect(page.polling).toBe(false);
  });

  it('collects a clean outcome once, on the first status without the job', async () => {
    const active = { active: true, done: 0, total: 1, current: 'x', freed: 0 };
    api
      .on('GET /api/status', [
        { json: status({ cleaning: active }) },
        { json: status({ cleaning: active }) },
        { json: status({ cleaning: { ...active, active: false } }) },
      ])
      .on('GET /api/clean-result', { json: { results: [], freed: 0 } })
      .on('GET /api/cleanup', { json: {} });
    const done = pollStatus();
    await run(1000);
    await done;
    expect(api.count('GET /api/clean-result')).toBe(1);
    expect(page.cleanPending).toBe(false);
  });

  it.each([
    ['the first scan root', '', ['/Users/ann/dev', '/Users/ann'], '/Users/ann/dev'],
    ['the home folder without scan roots', '', [], '/Users/ann'],
    ['a root chosen before', '/Volumes/Big', ['/Users/ann'], '/Volumes/Big'],
  ])('takes %s as the root', async (_, root, scanRoots, want) => {
    store.setRoot(root);
    api.on('GET /api/status', { json: status({ scanRoots }) });
    await pollStatus();
    expect(store.root).toBe(want);
    expect(store.home).toBe('/Users/ann');
  });

  it('announces a newer version once per page life', async () => {
    api.on('GET /api/status', { json: status({ latest: 'v0.2.0' }) });
    await pollStatus();
    expect(store.updateAvailable).toBe('v0.2.0');
    store.dismissUpdate();
    await pollStatus();
    expect(store.updateAvailable).toBe('');
  });
});

describe('one loop at a time', () => {
  it('returns at once while a loop runs or after quitting', async () => {
    api.on('GET /api/status', [{ json: status({ status: 'scanning' }) }, idle]);
    const first = pollStatus();
    await pollStatus();
    await run(0);
    expect(api.count('GET /api/status')).toBe(1);
    await run(700);
    await first;

    store.showStopped();
    await pollStatus();
    expect(api.count('GET /api/status')).toBe(2);
  });

  it('does not end on a status that predates a scan started meanwhile', async () => {
    // The welcome loop's request is in flight when the user starts the first
    // scan; its reply (idle, welcomed) must not end the polling for good.
    let answer!: (r: Reply) => void;
    let calls = 0;
    api
      .on('GET /api/status', () => {
        calls++;
        if (calls === 1) return { json: status({ welcomed: false }) };
        if (calls === 2) return new Promise<Reply>((r) => (answer = r));
        return { json: status({ status: 'scanning' }) };
      })
      .on('POST /api/welcome', { json: { ok: true } })
      .on('POST /api/scan', { json: { ok: true } });
    void pollStatus();
    await run(1000);
    expect(calls).toBe(2);
    await acceptWelcome();
    answer({ json: status({ welcomed: false }) });
    await run(0);
    expect(calls).toBe(3);
    expect(store.status?.status).toBe('scanning');
  });

  it('keeps the welcome screen until the scan shows, whatever the loop hears meanwhile', async () => {
    // Between the acceptance and the scan the service is idle and welcomed:
    // shown, that reply would flash the waiting screen.
    let release!: () => void;
    api
      .on('GET /api/status', () => ({
        json: status({ status: api.count('POST /api/scan') ? 'scanning' : 'idle' }),
      }))
      .on('POST /api/welcome', { json: { ok: true } })
      .on('POST /api/scan', () => new Promise<Reply>((r) => (release = () => r({ json: {} }))));
    store.setStatus(status({ welcomed: false }));
    const accepting = acceptWelcome();
    void pollStatus();
    await run(250);
    expect(api.count('GET /api/status')).toBeGreaterThan(1);
    expect(store.status?.welcomed).toBe(false);
    release();
    await accepting;
    expect(store.status?.status).toBe('scanning');
    expect(store.status?.welcomed).toBe(true);
  });
});

describe('startScan', () => {
  it('shows a refusal and leaves the results alone', async () => {
    store.setTreeView({ tree: tree.json, zoom: [] });
    api.on('POST /api/scan', { status: 409, json: { error: 'already scanning' } });
    await startScan('/Users/ann');
    expect(store.toastMsg).toBe('already scanning');
    expect(store.tree).not.toBeNull();
    expect(api.count('GET /api/status')).toBe(0);
  });

  it('swaps the results for the scan once a status shows it, then polls', async () => {
    store.setStatus(status({ status: 'done', hasTree: true }));
    store.setTreeView({ tree: tree.json, zoom: [] });
    store.select('s1-c1', { size: 1, label: 'x', path: '/x' });
    const treeWhenAsked: unknown[] = [];
    api.on('POST /api/scan', { json: { ok: true } }).on('GET /api/status', () => {
      treeWhenAsked.push(store.tree);
      return { json: status({ status: 'scanning' }) };
    });
    await startScan('/Users/ann');
    expect(api.calls[0]).toEqual({
      method: 'POST',
      path: '/api/scan',
      body: { root: '/Users/ann' },
    });
    // Never the last scan's "done" without its tree: the old results stay
    // until the status that shows the new scan is in.
    expect(treeWhenAsked[0]).not.toBeNull();
    expect(store.status?.status).toBe('scanning');
    expect(store.tree).toBeNull();
    expect(store.selected.size).toBe(0);
    await run(0);
    expect(api.count('GET /api/status')).toBe(2);
  });
});
