// Bringing the service's state into the store: the status (with the rule that
// an overtaken or too-early reply is not shown), the tree, the cleanup report
// and the Trash's size. The status loop (polling.ts), the actions and the
// clean flow all fetch through here; this file calls none of them back.

import { getStatus, type StatusReply } from '../api/status';
import { getCleanup, getTrashSize, type TrashSizeReply } from '../api/cleanup';
import { getTree } from '../api/tree';
import { normaliseCleanup } from './cleanup';
import { page, store } from './store.svelte';

const TRASH_CHECK_MS = 15_000;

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
  store.setStatus(s);
  return true;
}

/** GET /api/status into the store; throws on failure. Null when the reply was not shown. */
export async function fetchStatus(): Promise<StatusReply | null> {
  const asked = ++page.statusAsked;
  const s = await getStatus();
  return acceptStatus(s, asked) ? s : null;
}

export async function refreshStatus(): Promise<void> {
  try {
    await fetchStatus();
  } catch {
    // The next poll or action tries again.
  }
}

/** Throws on failure; the polling loop ends quietly on it. */
export async function fetchTree(): Promise<void> {
  store.showTree(await getTree());
}

/** Throws on failure; the store keeps the report it had. */
export async function fetchCleanup(): Promise<void> {
  store.setCleanup(normaliseCleanup(await getCleanup()));
}

/**
 * Re-measures the Trash at most every 15 s while a report is stored. Without
 * Full Disk Access the Trash cannot be read and the old figure stays.
 */
export async function refreshTrashSize(now = Date.now()): Promise<void> {
  if (!store.cleanup || now - page.lastTrashCheck < TRASH_CHECK_MS) return;
  page.lastTrashCheck = now;
  let reply: Partial<TrashSizeReply>;
  try {
    reply = await getTrashSize();
  } catch {
    return;
  }
  if (reply.fda && typeof reply.size === 'number') store.setTrashSize(reply.size, reply.unreadable);
}
