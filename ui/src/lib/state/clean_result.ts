// Collecting a finished clean: one toast for its outcome, the removed paths
// taken out of the tree (bytes moved to the Trash shown under the Trash
// folder), the selection cleared and the shrunken report fetched. The status
// loop calls collectCleanResult once, on the first status that no longer
// shows the job active. The toast text is a pure function.

import { getCleanResult, type CleanResultReply } from '../api/clean';
import { formatBytes, leafName } from '../format/format';
import { count } from '../format/plural';
import { store } from './store.svelte';
import { fetchCleanup } from './sync';
import { toastErr, toastOk } from './toast';
import { addToTree, dropFromTree, type TreeView } from './tree';

export const LOST_CLEAN = 'Lost track of that clean — rescan to see where things stand.';

/**
 * The folder where moves to the Trash from the home folder's volume land, as
 * the service names it (trashDir), else home/.Trash; empty without a home folder.
 */
export function trashFolder(home: string, trashDir?: string): string {
  if (trashDir) return trashDir;
  return home ? home + '/.Trash' : '';
}

/** The toast for a finished job: its text, kind and time on screen. */
export function outcomeToast(r: CleanResultReply): {
  text: string;
  kind: 'ok' | 'err';
  ms: number;
} {
  const results = r.results ?? [];
  const good = results.filter((o) => o.ok);
  const bad = results.filter((o) => !o.ok);
  // One outcome deleted for good or handed to its tool makes it "freed".
  const allTrash = good.every((o) => o.mode === 'trash');
  const head =
    'NUVRA swept out ' +
    count(good.length, 'item') +
    ' — ' +
    formatBytes(r.freed || 0) +
    ' ' +
    (allTrash ? 'moved to Trash' : 'freed') +
    '.';
  let fail = '';
  if (bad.length === 1) fail = leafName(bad[0].path) + ' stayed: ' + (bad[0].error ?? '');
  else if (bad.length > 1)
    fail =
      count(bad.length, 'item') +
      ' stayed. First: ' +
      leafName(bad[0].path) +
      ' — ' +
      (bad[0].error ?? '');
  if (good.length && bad.length) return { text: head + ' ' + fail, kind: 'err', ms: 12000 };
  if (good.length) return { text: head, kind: 'ok', ms: 6000 };
  return { text: 'Nothing was removed. ' + fail, kind: 'err', ms: 12000 };
}

/**
 * Reports a finished clean in one toast, takes the removed paths out of the
 * tree, clears the selection and fetches the shrunken report.
 */
export async function collectCleanResult(): Promise<void> {
  let r: CleanResultReply;
  try {
    r = await getCleanResult();
  } catch {
    toastErr(LOST_CLEAN);
    store.clearSelection();
    return;
  }
  const t = outcomeToast(r);
  if (t.kind === 'ok') toastOk(t.text, t.ms);
  else toastErr(t.text, t.ms);
  // Bytes moved to the Trash are not freed: inside the scanned root the tree
  // shows them under the Trash folder until it is emptied.
  const trash = trashFolder(store.home, store.status?.trashDir);
  let view: TreeView = { tree: store.tree, zoom: store.zoom };
  for (const o of r.results ?? []) {
    if (!o.ok || !o.path) continue;
    view = dropFromTree(view, o.path, o.freed ?? 0);
    if (o.mode === 'trash' && trash) view = addToTree(view, trash, o.freed ?? 0);
  }
  store.setTreeView(view);
  store.clearSelection();
  try {
    await fetchCleanup();
  } catch {
    // The old report stays until the next scan.
  }
}
