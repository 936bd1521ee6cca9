// The selection: candidate ids the user ticked on the Cleanup tab or queued
// on the Explore tab, with what the confirmation needs to show for each.

import { postMark } from '../api/clean';
import { errorText } from '../api/client';
import type { Item } from '../api/cleanup';
import type { ProtectedPlaces } from '../api/status';
import type { TreeNode } from '../api/tree';
import { filterByAge } from '../findings/age';
import { store, type SelectedEntry } from './store.svelte';
import { toastErr } from './toast';

/** The id of the selected entry for exactly this path, or empty. */
export function selectedIdFor(path: string): string {
  for (const [id, e] of store.selected) if (e.path === path) return id;
  return '';
}

/**
 * Why the service would refuse to mark this folder, in its own words, or
 * empty when it would accept it: the home rule (strictly inside the home
 * folder), then the protected places the status names. Only the lexical part
 * of the home rule is seen from here; a folder reached through a link out of
 * the home folder is still refused by the service when queued.
 */
export function markRefusal(
  path: string,
  home: string,
  places: ProtectedPlaces | null | undefined,
): string {
  if (!home || !path.startsWith(home + '/')) return 'refusing to touch anything outside ' + home;
  for (const name of places?.names ?? []) {
    if (path === home + '/' + name)
      return (
        "Nuvra won't touch ~/" +
        name +
        ' itself — she has standards. Pick something inside it instead.'
      );
  }
  for (const ending of places?.endings ?? []) {
    if (path.endsWith(ending))
      return "That's a media library, not a folder — deleting it means losing the library. Nuvra refuses; use the owning app.";
  }
  return '';
}

/**
 * Makes the folder a candidate (the service checks it against the safety
 * rules and the tree) and selects it under the id the service gave.
 */
export async function queueFolder(node: TreeNode): Promise<void> {
  try {
    const body = node.rawPath ? { path: node.path, rawPath: node.rawPath } : { path: node.path };
    const r = await postMark(body);
    store.select(r.id, { size: r.size, label: node.name, path: node.path });
  } catch (e) {
    toastErr(errorText(e));
  }
}

export function unqueueFolder(path: string): void {
  const id = selectedIdFor(path);
  if (id) store.unselect(id);
}

/** Adds a report row under its id; rows without an id cannot be selected. */
export function selectItem(it: Item, entry: Omit<SelectedEntry, 'size' | 'path'>): void {
  if (!it.id) return;
  const e: SelectedEntry = { size: it.size, path: it.path, label: entry.label };
  if (entry.paths) e.paths = entry.paths;
  if (entry.tool) e.tool = entry.tool;
  store.select(it.id, e);
}

export function unselect(id: string | undefined): void {
  if (id) store.unselect(id);
}

/**
 * Shows only projects untouched for at least `days` (0: every project), and
 * unticks the rows this hides: a clean never takes a row the user cannot see.
 */
export function showUntouchedFor(days: number, now = Date.now()): void {
  store.setUntouchedDays(days);
  if (!store.cleanup) return;
  for (const it of filterByAge(store.cleanup, days, now).hidden) unselect(it.id);
}
