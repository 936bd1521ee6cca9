// Keep marks: "Keep this" on a finding or a folder puts a mark into the
// folder, so that nothing at or below it is ever offered or cleaned; "Stop
// keeping" takes it away. The kept folders the service knows are listed in
// the settings drawer.

import { getKept, postKeep } from '../api/app';
import { errorText } from '../api/client';
import { store } from './store.svelte';
import { fetchCleanup } from './sync';
import { toastErr, toastOk } from './toast';

/** GET /api/kept into the store; a failure shows the service's text. */
export async function loadKept(): Promise<void> {
  try {
    store.setKept(await getKept());
  } catch (e) {
    toastErr(errorText(e));
  }
}

/**
 * Puts (keep) or takes away the keep mark of path. On success the store's
 * list follows, and after a keep the findings are fetched again: the service
 * has taken out what lay at or below the folder.
 */
export async function setKeep(path: string, keep: boolean): Promise<boolean> {
  try {
    await postKeep(path, keep);
  } catch (e) {
    toastErr(errorText(e));
    return false;
  }
  store.markKept(path, keep);
  toastOk(keep ? 'Kept — NUVRA will never offer it.' : 'No longer kept.');
  if (keep && store.cleanup) await fetchCleanup();
  return true;
}

/** Whether path is a kept folder or lies below one. */
export function isKept(kept: readonly string[], path: string): boolean {
  return kept.some((k) => path === k || path.startsWith(k.endsWith('/') ? k : k + '/'));
}
