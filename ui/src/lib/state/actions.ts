// Store operations that talk to the service. Each user action that fails shows
// the service's error text in an error toast; the fire-and-forget requests
// (open System Settings, open the download page, quit) never report failures.

import { apiCall, errorText } from '../api/client';
import type { CleanupReply, StatusReply, TrashSizeReply, TreeNode } from '../api/types';
import { normaliseCleanup } from './cleanup';
import { pollStatus } from './polling';
import { CLEANUP_HASH, page, ROOT_KEY, store, writeStored, type Tab } from './store.svelte';
import { toastErr, toastOk } from './toast';

const TRASH_CHECK_MS = 15_000;

export async function startScan(root: string): Promise<void> {
  // Until the service has taken the scan, no status reply is shown: one sent
  // before it would show the state before the scan (idle, or the last scan's
  // counts) after the user asked for a new one.
  page.statusFloor = Infinity;
  try {
    await apiCall('/api/scan', { body: { root } });
  } catch (e) {
    page.statusFloor = 0;
    toastErr(errorText(e));
    return;
  }
  page.statusFloor = page.statusAsked + 1;
  // The screen changes once, from the old results to the new scan.
  await refreshStatus();
  store.tree = null;
  store.cleanup = null;
  store.zoom = [];
  store.selected.clear();
  void pollStatus();
}

export async function scanCurrentRoot(): Promise<void> {
  writeStored(ROOT_KEY, store.root);
  await startScan(store.root);
}

export async function acceptWelcome(): Promise<void> {
  // The welcome screen stays until the scan shows, so that the idle waiting
  // screen does not flash between the two.
  page.statusFloor = Infinity;
  try {
    await apiCall('/api/welcome', { body: {} });
  } catch (e) {
    page.statusFloor = 0;
    toastErr(errorText(e));
    return;
  }
  page.welcomedHere = true;
  await scanCurrentRoot();
  if (store.status) store.status.welcomed = true;
}

/**
 * Takes a status reply as the current one, keeping a welcome sent from here.
 * `asked` is the number of the request it answers (see `fetchStatus`); a reply
 * overtaken by a later one, or sent before a scan was accepted, is not shown.
 * True when it was shown.
 */
export function acceptStatus(s: StatusReply, asked: number): boolean {
  if (asked < page.statusFloor || asked <= page.statusShown) return false;
  page.statusShown = asked;
  if (page.welcomedHere) s.welcomed = true;
  store.status = s;
  return true;
}

/** GET /api/status into the store; throws on failure. Null when the reply was not shown. */
export async function fetchStatus(): Promise<StatusReply | null> {
  const asked = ++page.statusAsked;
  const s = await apiCall<StatusReply>('/api/status');
  return acceptStatus(s, asked) ? s : null;
}

export async function refreshStatus(): Promise<void> {
  try {
    await fetchStatus();
  } catch {
    // The next poll or action tries again.
  }
}

export async function openPrivacy(): Promise<void> {
  try {
    await apiCall('/api/open-privacy', { body: {} });
  } catch {
    // Opening System Settings never reports a failure.
  }
}

export async function openDownload(): Promise<void> {
  try {
    await apiCall('/api/open-download', { body: {} });
  } catch {
    // As above: the banner goes away whatever the service says.
  }
  store.updateAvailable = '';
}

export const COPY_FAILED = 'Could not copy the report — it lives in ~/Library/Logs/NUVRA/';

export async function copyCrashReport(): Promise<void> {
  try {
    const res = await fetch('/api/panic-report');
    if (!res.ok) throw new Error(res.statusText);
    const text = await res.text();
    await navigator.clipboard.writeText(text);
  } catch {
    toastErr(COPY_FAILED);
    return;
  }
  toastOk('Report copied — paste it into an email or issue.');
}

export async function quitApp(): Promise<void> {
  store.stopped = true;
  store.settingsOpen = false;
  try {
    await apiCall('/api/quit', { body: {} });
  } catch {
    // The service may be gone before it answers; the stopped screen stays.
  }
}

/** Throws on failure; the polling loop ends quietly on it. */
export async function fetchTree(): Promise<void> {
  const t = await apiCall<TreeNode>('/api/tree');
  store.tree = t;
  store.zoom = [store.tree];
}

/** Throws on failure; the store keeps the report it had. */
export async function fetchCleanup(): Promise<void> {
  const r = await apiCall<CleanupReply>('/api/cleanup');
  store.cleanup = normaliseCleanup(r);
}

/**
 * Re-measures the Trash at most every 15 s while a report is stored. Without
 * Full Disk Access the Trash cannot be read and the old figure stays.
 */
export async function refreshTrashSize(now = Date.now()): Promise<void> {
  if (!store.cleanup || now - page.lastTrashCheck < TRASH_CHECK_MS) return;
  page.lastTrashCheck = now;
  let reply: TrashSizeReply;
  try {
    const res = await fetch('/api/trash-size');
    if (!res.ok) return;
    reply = (await res.json()) as TrashSizeReply;
  } catch {
    return;
  }
  if (reply?.fda && store.cleanup && typeof reply.size === 'number') {
    store.cleanup.trashSize = reply.size;
  }
}

export function setTab(tab: Tab): void {
  store.tab = tab;
  try {
    const url = location.pathname + location.search + (tab === 'cleanup' ? CLEANUP_HASH : '');
    history.replaceState(history.state, '', url);
  } catch {
    // An embedding that refuses history changes keeps the old address.
  }
  if (tab === 'cleanup') void refreshTrashSize();
}

/** Shows a candidate in Finder; the service's refusal goes to an error toast. */
export async function reveal(id: string): Promise<void> {
  try {
    await apiCall('/api/reveal', { body: { id } });
  } catch (e) {
    toastErr(errorText(e));
  }
}
