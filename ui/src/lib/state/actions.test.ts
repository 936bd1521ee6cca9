import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeApi, status } from '../testing/fake_api';
import { acceptWelcome, copyCrashReport, quitApp, setTab } from './actions';
import { normaliseCleanup, reclaimableTotal } from './cleanup';
import { pollStatus } from './polling';
import { page, resetForTest, store } from './store.svelte';
import { refreshTrashSize } from './sync';

let api: FakeApi;

beforeEach(() => {
  localStorage.clear();
  history.replaceState(null, '', '/');
  resetForTest();
  api = new FakeApi();
  api.install();
});

afterEach(() => vi.unstubAllGlobals());

describe('start-up values', () => {
  it('takes the root from local storage and the tab from the address', () => {
    localStorage.setItem('nuvra.root', '/Volumes/Big');
    history.replaceState(null, '', '/#cleanup');
    resetForTest();
    expect(store.root).toBe('/Volumes/Big');
    expect(store.tab).toBe('cleanup');
  });
});

describe('acceptWelcome', () => {
  it('stays on the welcome screen and starts no scan when the flag cannot be saved', async () => {
    store.setStatus(status({ welcomed: false }));
    api.on('POST /api/welcome', { status: 500, json: { error: 'could not save config: EROFS' } });
    await acceptWelcome();
    expect(store.toastMsg).toBe('could not save config: EROFS');
    expect(store.status?.welcomed).toBe(false);
    expect(page.welcomedHere).toBe(false);
    expect(api.count('POST /api/scan')).toBe(0);
  });

  it('remembers the root and scans it', async () => {
    store.setStatus(status({ welcomed: false }));
    store.setRoot('/Users/ann/dev');
    api
      .on('POST /api/welcome', { json: { ok: true } })
      .on('POST /api/scan', { json: { ok: true } })
      .on('GET /api/status', { json: status({ welcomed: false }) });
    await acceptWelcome();
    expect(localStorage.getItem('nuvra.root')).toBe('/Users/ann/dev');
    expect(api.calls[1].body).toEqual({ root: '/Users/ann/dev' });
    // A status from before the flag was written still counts as welcomed here.
    // One to show the scan, one from the loop that follows it.
    await vi.waitFor(() => expect(api.count('GET /api/status')).toBe(2));
    expect(store.status?.welcomed).toBe(true);
  });
});

describe('copyCrashReport', () => {
  it.each([
    ['a missing report', 404, true, 'macos' as const, '~/Library/Logs/NUVRA/'],
    ['a refused clipboard', 200, false, 'macos' as const, '~/Library/Logs/NUVRA/'],
    ['a refused clipboard on Linux', 200, false, 'linux' as const, '~/.local/state/nuvra/crash/'],
  ])('names the folder of the reports after %s', async (_, code, clipboardOk, platform, folder) => {
    store.setStatus(status({ platform }));
    api.on('GET /api/panic-report', { status: code, text: 'trace' });
    const writeText = vi.fn(async () => {
      if (!clipboardOk) throw new Error('denied');
    });
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    await copyCrashReport();
    expect(store.toastMsg).toBe('Could not copy the report — it lives in ' + folder);
    expect(store.toastKind).toBe('err');
  });

  it('copies the text', async () => {
    api.on('GET /api/panic-report', { text: 'trace' });
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    await copyCrashReport();
    expect(writeText).toHaveBeenCalledWith('trace');
    expect(store.toastMsg).toBe('Report copied — paste it into an email or issue.');
  });
});

describe('setTab and the Trash', () => {
  it('keeps the tab in the address and re-measures the Trash at most every 15 s', async () => {
    store.setCleanup(normaliseCleanup({ trashSize: 100 }));
    api.on('GET /api/trash-size', [
      { json: { size: 500, fda: true } },
      { json: { size: 900, fda: false } },
    ]);
    setTab('cleanup');
    expect(location.hash).toBe('#cleanup');
    await vi.waitFor(() => expect(store.cleanup?.trashSize).toBe(500));
    setTab('explore');
    expect(location.hash).toBe('');
    setTab('cleanup');
    expect(api.count('GET /api/trash-size')).toBe(1);

    // Without Full Disk Access the Trash reads as nothing: the old size stays.
    await refreshTrashSize(page.lastTrashCheck + 15_000);
    expect(api.count('GET /api/trash-size')).toBe(2);
    expect(store.cleanup?.trashSize).toBe(500);
  });

  it('asks nothing while no report is stored', async () => {
    setTab('cleanup');
    expect(api.calls).toEqual([]);
  });
});

describe('quitApp', () => {
  it('shows the stopped screen even when the service is already gone, and polling stays off', async () => {
    store.openSettings();
    await quitApp();
    expect(store.stopped).toBe(true);
    expect(store.settingsOpen).toBe(false);
    await pollStatus();
    expect(api.count('GET /api/status')).toBe(0);
  });
});

describe('reclaimableTotal', () => {
  it('adds the cleanable rows, the unused Node versions and the Trash', () => {
    const c = normaliseCleanup({
      nodeModules: [{ path: '/a', size: 1 }],
      artifacts: [{ path: '/b', size: 2 }],
      caches: [{ path: '/c', size: 4 }],
      bigFiles: [{ path: '/d', size: 8 }],
      nodeVersions: [
        { path: '/v18', size: 16 },
        { path: '/v20', size: 1000, current: true },
      ],
      info: [{ path: '/i', size: 1000 }],
      trashSize: 32,
      groups: [
        {
          key: 'logs',
          title: '',
          sub: '',
          items: [
            { id: 's1-c1', path: '/l', size: 64 },
            { id: 's1-c2', path: '/m', size: 1000, action: 'review' },
            { path: '/n', size: 1000 },
          ],
        },
        {
          key: 'applications',
          title: '',
          sub: '',
          items: [{ id: 's1-c3', path: '/A', size: 1000 }],
        },
        { key: 'empty', title: '', sub: '', items: null },
      ],
    });
    expect(reclaimableTotal(c)).toBe(127);
    expect(reclaimableTotal(null)).toBe(0);
  });
});
