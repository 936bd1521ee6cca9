// The user's actions that talk to the service: scanning, the first-run
// acceptance, switching tabs, revealing, quitting and the doors out. Each
// action that fails shows the service's error text in an error toast; the
// fire-and-forget requests (open System Settings, open the download page,
// quit) never report failures.

import { getPanicReport, postOpenDownload, postOpenPrivacy, postQuit } from '../api/app';
import { postReveal } from '../api/clean';
import { errorText } from '../api/client';
import { postScan, postWelcome } from '../api/status';
import { pollStatus } from './polling';
import { CLEANUP_HASH, page, ROOT_KEY, store, writeStored, type Tab } from './store.svelte';
import { refreshStatus, refreshTrashSize } from './sync';
import { toastErr, toastOk } from './toast';

export async function startScan(root: string): Promise<void> {
  // Until the service has taken the scan, no status reply is shown: one sent
  // before it would show the state before the scan (idle, or the last scan's
  // counts) after the user asked for a new one.
  page.statusFloor = Infinity;
  try {
    await postScan(root);
  } catch (e) {
    page.statusFloor = 0;
    toastErr(errorText(e));
    return;
  }
  page.statusFloor = page.statusAsked + 1;
  // The screen changes once, from the old results to the new scan.
  await refreshStatus();
  store.clearResults();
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
    await postWelcome();
  } catch (e) {
    page.statusFloor = 0;
    toastErr(errorText(e));
    return;
  }
  page.welcomedHere = true;
  await scanCurrentRoot();
  store.markWelcomed();
}

export async function openPrivacy(): Promise<void> {
  try {
    await postOpenPrivacy();
  } catch {
    // Opening System Settings never reports a failure.
  }
}

export async function openDownload(): Promise<void> {
  try {
    await postOpenDownload();
  } catch {
    // As above: the banner goes away whatever the service says.
  }
  store.dismissUpdate();
}

export async function copyCrashReport(): Promise<void> {
  try {
    const text = await getPanicReport();
    await navigator.clipboard.writeText(text);
  } catch {
    toastErr(store.texts.copyFailed);
    return;
  }
  toastOk('Report copied — paste it into an email or issue.');
}

export async function quitApp(): Promise<void> {
  store.showStopped();
  try {
    await postQuit();
  } catch {
    // The service may be gone before it answers; the stopped screen stays.
  }
}

export function setTab(tab: Tab): void {
  store.setTab(tab);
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
    await postReveal(id);
  } catch (e) {
    toastErr(errorText(e));
  }
}
