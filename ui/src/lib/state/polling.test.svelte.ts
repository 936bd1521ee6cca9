// The status loop seen as the views see it: through effects on the store's
// getters, run in an effect root as runed tests its rune classes. Each test
// records the consecutive distinct values a view would derive while the loop
// runs on fake timers against a fake service.

import { flushSync } from 'svelte';
import { describe, expect, it, vi } from 'vitest';
import { status } from '../testing/fake_api';
import { useFakeService } from '../testing/store_hooks';
import { startClean } from './clean';
import { pollStatus } from './polling';
import { page, store } from './store.svelte';
import { tabScreen } from './views';

/** Runs `fn` inside an effect root, torn down when the test ends. */
function testWithEffect(name: string, fn: () => Promise<void>): void {
  it(name, async () => {
    let done: Promise<void> | undefined;
    const cleanup = $effect.root(() => {
      done = fn();
    });
    try {
      await done;
    } finally {
      cleanup();
    }
  });
}

/** The distinct values `read` takes, in order, as effects see them. */
function follow<T>(read: () => T): T[] {
  const seen: T[] = [];
  $effect(() => {
    const v = read();
    if (seen.length === 0 || seen[seen.length - 1] !== v) seen.push(v);
  });
  flushSync();
  return seen;
}

/** Advances the fake clock and lets the effects run. */
async function run(ms: number): Promise<void> {
  await vi.advanceTimersByTimeAsync(ms);
  flushSync();
}

const api = useFakeService();

describe('the views follow the status loop', () => {
  testWithEffect('both tabs go from loading to the scan to its results', async () => {
    api
      .on('GET /api/status', [
        { json: status({ status: 'scanning' }) },
        { json: status({ status: 'scanning', hasTree: true }) },
        { json: status({ status: 'done', hasTree: true, hasCleanup: true }) },
      ])
      .on('GET /api/tree', { json: { name: 'ann', path: '/Users/ann', size: 10 } })
      .on('GET /api/cleanup', { json: { caches: [{ path: '/c', size: 4 }] } });
    const explore = follow(() =>
      tabScreen(store.status, store.zoom.length > 0, !!store.status?.hasTree, true),
    );
    const cleanup = follow(() =>
      tabScreen(store.status, !!store.cleanup, !!store.status?.hasCleanup, false),
    );
    const scanning = follow(() => store.scanning);
    const done = pollStatus();
    await run(2 * 700);
    await done;
    flushSync();
    // The disk map shows the tree under the progress strip as soon as it is
    // in; the Cleanup tab waits quietly while the finished report is fetched.
    expect(explore).toEqual(['loading', 'progress', 'results']);
    expect(cleanup).toEqual(['loading', 'progress', 'loading', 'results']);
    expect(scanning).toEqual([false, true, false]);
  });

  testWithEffect('the welcome screen sees access granted while it waits', async () => {
    api.on('GET /api/status', [
      { json: status({ welcomed: false, fda: false }) },
      { json: status({ welcomed: false, fda: true }) },
      { json: status() },
    ]);
    const granted = follow(() => !!store.status?.fda);
    const welcome = follow(() => !!store.status && !store.status.welcomed);
    const done = pollStatus();
    await run(1000);
    expect(granted).toEqual([false, true]);
    expect(welcome).toEqual([false, true]);
    await run(1000);
    await done;
    expect(welcome).toEqual([false, true, false]);
  });

  testWithEffect('a clean shows its bar while it runs, then the selection empties', async () => {
    const job = { active: true, done: 0, total: 1, current: '/a', freed: 0 };
    api
      .on('POST /api/clean', { json: { ok: true } })
      .on('GET /api/status', [
        { json: status({ cleaning: job }) },
        { json: status({ cleaning: { ...job, active: false, done: 1, freed: 1 } }) },
      ])
      .on('GET /api/clean-result', {
        json: {
          results: [{ id: 's1-c1', path: '/a', ok: true, freed: 1, mode: 'trash' }],
          freed: 1,
        },
      })
      .on('GET /api/cleanup', { json: {} });
    store.select('s1-c1', { size: 1, label: 'a', path: '/a' });
    const active = follow(() => store.cleaningActive);
    const selected = follow(() => store.selected.size);
    const toast = follow(() => store.toastKind + ' ' + store.toastMsg);
    await startClean('trash');
    await run(0);
    expect(active).toEqual([false, true]);
    expect(selected).toEqual([1]);
    await run(500);
    await vi.waitFor(() => expect(page.polling).toBe(false));
    flushSync();
    expect(active).toEqual([false, true, false]);
    expect(selected).toEqual([1, 0]);
    expect(toast).toEqual(['info ', 'ok NUVRA swept out 1 item — 1 B moved to Trash.']);
  });
});
