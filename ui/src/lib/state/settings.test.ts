import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ConfigReply } from '../api/app';
import { FakeApi, status } from '../testing/fake_api';
import { SettingsDraft, suggestions, withEntry } from './settings.svelte';
import { resetForTest, store } from './store.svelte';

const config = (over: Partial<ConfigReply> = {}): ConfigReply => ({
  scanRoots: ['/Users/ann', '/Users/ann/dev'],
  devRoots: null,
  home: '/Users/ann',
  suggested: ['/Users/ann', '/Users/ann/dev', '/Users/ann/Library', '/Applications'],
  volumes: ['/Volumes/Big'],
  configPath: '/Users/ann/Library/Application Support/NUVRA/config.json',
  ...over,
});

let api: FakeApi;

beforeEach(() => {
  resetForTest();
  store.setStatus(status());
  api = new FakeApi();
  api.on('GET /api/status', { json: status() });
  api.install();
});

afterEach(() => vi.unstubAllGlobals());

async function opened(c: ConfigReply = config()): Promise<SettingsDraft> {
  api.on('GET /api/config', { json: c });
  store.openSettings();
  const d = new SettingsDraft();
  await d.open();
  return d;
}

describe('the working copies', () => {
  it('open without changes, null dev roots included, and count every edit', async () => {
    const d = await opened();
    expect(d.devRoots).toEqual([]);
    expect(d.changed).toBe(false);

    d.devText = '  ~/code  ';
    d.add('dev');
    expect(d.devRoots).toEqual(['~/code']);
    expect(d.devText).toBe('');
    expect(d.changed).toBe(true);

    d.remove('dev', 0);
    expect(d.changed).toBe(false);
  });

  it('count a root removed and added back in another place as a change', async () => {
    const d = await opened();
    d.remove('scan', 0);
    d.add('scan', '/Users/ann');
    expect(d.scanRoots).toEqual(['/Users/ann/dev', '/Users/ann']);
    expect(d.changed).toBe(true);
  });

  it('are taken afresh from the stored settings on each opening', async () => {
    const d = await opened();
    d.add('scan', '/Volumes/Big');
    // A later opening reads again only what the patterns kept out of the last scan.
    const hits = { 'node_modules/': [{ root: '/Users/ann', folders: 3 }] };
    api.on('GET /api/config', { json: config({ scanRoots: ['/elsewhere'], excludeHits: hits }) });
    await d.open();
    expect(d.scanRoots).toEqual(['/Users/ann', '/Users/ann/dev']);
    await vi.waitFor(() => expect(store.config?.excludeHits).toEqual(hits));
    expect(store.config?.scanRoots).toEqual(['/Users/ann', '/Users/ann/dev']);
    expect(api.count('GET /api/config')).toBe(2);
  });

  it('take no edit before the settings are in, so that none is lost when they arrive', async () => {
    let answer!: () => void;
    api.on('GET /api/config', () => new Promise((r) => (answer = () => r({ json: config() }))));
    const d = new SettingsDraft();
    const opening = d.open();
    expect([d.loading, d.ready]).toEqual([true, false]);
    d.add('scan', '/Volumes/Big');
    answer();
    await opening;
    expect([d.loading, d.ready]).toEqual([false, true]);
    expect(d.scanRoots).toEqual(['/Users/ann', '/Users/ann/dev']);
    d.add('scan', '/Volumes/Big');
    expect(d.changed).toBe(true);
  });

  it('stay empty and unchanged when the settings cannot be loaded', async () => {
    api.on('GET /api/config', { status: 500, json: { error: 'no settings' } });
    const d = new SettingsDraft();
    await d.open();
    expect(store.toastMsg).toBe('no settings');
    d.add('scan', '/x');
    expect(d.changed).toBe(false);
  });

  it.each([
    [['/a'], '/a', ['/a']],
    [['/a'], '   ', ['/a']],
    [['/a'], ' /b ', ['/a', '/b']],
  ])('add %j + %j → %j', (list, text, want) => {
    expect(withEntry(list, text)).toEqual(want);
  });
});

describe('suggestions', () => {
  it.each([
    [
      'leave out what is listed',
      config(),
      ['/Users/ann'],
      ['/Users/ann/dev', '/Users/ann/Library', '/Applications', '/Volumes/Big'],
    ],
    [
      'fall back on the home folder',
      config({ suggested: undefined, volumes: null }),
      [],
      ['/Users/ann'],
    ],
    ['show each place once', config({ suggested: ['/Volumes/Big'] }), [], ['/Volumes/Big']],
  ])('%s', (_, c, listed, want) => {
    expect(suggestions(c, '/Users/ann', listed)).toEqual(want);
  });
});

describe('saving', () => {
  it('keeps what the service kept, reports the rejected entries and closes', async () => {
    const d = await opened();
    d.add('scan', '/nope');
    d.add('dev', '~/dev');
    api.on('PUT /api/config', (body) => {
      expect(body).toEqual({
        scanRoots: ['/Users/ann', '/Users/ann/dev', '/nope'],
        devRoots: ['~/dev'],
        exclude: [],
      });
      return {
        json: {
          ok: true,
          scanRoots: ['/Users/ann', '/Users/ann/dev'],
          devRoots: ['/Users/ann/dev'],
          rejected: [
            '/nope',
            { pattern: 'v[0-9', reason: 'has an unclosed [' },
            '/Users/ann/missing',
          ],
        },
      };
    });
    await d.save();
    expect(store.toastMsg).toBe(
      'Not folders, skipped: /nope, /Users/ann/missing · Pattern "v[0-9" has an unclosed [',
    );
    expect(store.toastKind).toBe('err');
    expect(store.config?.devRoots).toEqual(['/Users/ann/dev']);
    expect(store.status?.scanRoots).toEqual(['/Users/ann', '/Users/ann/dev']);
    expect(store.settingsOpen).toBe(false);
    expect(d.saving).toBe(false);
  });

  it('says "Settings saved." when nothing was rejected', async () => {
    const d = await opened();
    d.add('scan', '/Volumes/Big');
    api.on('PUT /api/config', {
      json: {
        ok: true,
        scanRoots: ['/Users/ann', '/Users/ann/dev', '/Volumes/Big'],
        devRoots: null,
        rejected: null,
      },
    });
    await d.save();
    expect(store.toastMsg).toBe('Settings saved.');
    expect(store.toastKind).toBe('ok');
    expect(d.changed).toBe(false);
  });

  it('stays open with the lists untouched when the service refuses', async () => {
    const d = await opened();
    d.remove('scan', 1);
    d.remove('scan', 0);
    d.add('scan', '/nope');
    api.on('PUT /api/config', {
      status: 400,
      json: { error: 'at least one valid scan root required' },
    });
    await d.save();
    expect(store.toastMsg).toBe('at least one valid scan root required');
    expect(store.settingsOpen).toBe(true);
    expect(d.scanRoots).toEqual(['/nope']);
    expect(store.config?.scanRoots).toEqual(['/Users/ann', '/Users/ann/dev']);
    expect(d.saving).toBe(false);
    expect(d.changed).toBe(true);
  });
});
