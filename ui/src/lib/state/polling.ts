// The status loop. It runs only while something is under way (a scan, a clean,
// the first-run screen) and decides when the tree and the cleanup report are
// fetched. At most one loop runs: a call while one runs returns at once, and
// the running loop picks up whatever the call was meant to follow.

import { errorText } from '../api/client';
import type { StatusReply } from '../api/status';
import { collectCleanResult } from './clean_result';
import { page, store } from './store.svelte';
import { fetchCleanup, fetchStatus, fetchTree } from './sync';
import { toastErr } from './toast';

export const SCAN_POLL_MS = 700;
export const CLEAN_POLL_MS = 500;
export const WELCOME_POLL_MS = 1000;
export const RETRY_MS = 1500;
/** After a reply that was not shown (a scan is being started): soon, for the one that will be. */
export const OVERTAKEN_MS = 100;

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

// Set by a call that found the loop running, cleared each time a status
// request goes out. A loop about to end with it set was asked to follow
// something (a scan just started) that its last reply may predate, so it
// asks once more instead of ending on that stale reply.
let askedAgain = false;

export async function pollStatus(): Promise<void> {
  if (store.stopped) return;
  if (page.polling) {
    askedAgain = true;
    return;
  }
  page.polling = true;
  askedAgain = false;
  try {
    do await loop();
    while (askedAgain && !store.stopped);
  } catch {
    // A failed tree or report fetch ends the loop without a message; the
    // store keeps what it had and the next scan, clean or welcome restarts it.
  } finally {
    page.polling = false;
  }
}

/** A clean job was accepted: the loop watches it and collects its outcome once it ends. */
export function followClean(): void {
  page.cleanPending = true;
  void pollStatus();
}

async function loop(): Promise<void> {
  for (;;) {
    if (store.stopped) return;
    let s: StatusReply | null;
    askedAgain = false;
    try {
      s = await fetchStatus();
    } catch (e) {
      toastErr('Lost contact with NUVRA — retrying: ' + errorText(e));
      await sleep(RETRY_MS);
      continue;
    }
    if (!s) {
      await sleep(OVERTAKEN_MS);
      continue;
    }
    if (s.latest && !page.updateAnnounced) {
      page.updateAnnounced = true;
      store.announceUpdate(s.latest);
    }
    store.setHome(s.home ?? '');

    if (s.cleaning?.active) {
      page.cleanPending = true;
      await sleep(CLEAN_POLL_MS);
      continue;
    }
    if (page.cleanPending) {
      page.cleanPending = false;
      await collectCleanResult();
    }
    if (!store.root) store.setRoot(s.scanRoots?.[0] || s.home || '');

    if (s.status === 'scanning') {
      if (s.hasTree && !store.tree) await fetchTree();
      if (s.hasCleanup && !store.cleanup) await fetchCleanup();
      await sleep(SCAN_POLL_MS);
      continue;
    }
    if (s.status === 'idle') {
      if (!s.welcomed) {
        await sleep(WELCOME_POLL_MS);
        continue;
      }
      return;
    }
    if (s.status === 'error') toastErr('The scan failed.');
    if (s.hasTree && !store.tree) await fetchTree();
    if (s.hasCleanup) await fetchCleanup();
    return;
  }
}
