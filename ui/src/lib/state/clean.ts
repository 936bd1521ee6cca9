// The clean flow: the confirmations, starting a clean and collecting its
// outcome. The job itself runs in the service; the polling loop watches it
// and calls collectCleanResult once, on the first status that no longer shows
// it active. The texts are built by pure functions so they can be checked
// without a page.

import { apiCall } from '../api/client';
import { formatBytes, leafName, tildePath } from '../format/format';
import { count, form } from '../format/plural';
import { fetchCleanup } from './actions';
import { pollStatus } from './polling';
import { page, store, type ConfirmRecord, type SelectedEntry } from './store.svelte';
import { addToTree, dropFromTree, type TreeView } from './tree';
import { showToast, toastErr, toastOk } from './toast';

export type CleanMode = 'trash' | 'rm';

export interface CleanOutcome {
  id: string;
  path?: string;
  ok: boolean;
  freed?: number;
  mode?: string;
  error?: string;
}

export interface CleanResultReply {
  results: CleanOutcome[] | null;
  freed: number;
}

/** The user's Trash folder, where every move to the Trash goes; empty without a home folder. */
export function trashFolder(home: string): string {
  return home ? home + '/.Trash' : '';
}

/** Total bytes of the selection. */
export function selectedBytes(entries: Iterable<SelectedEntry>): number {
  let t = 0;
  for (const e of entries) t += e.size || 0;
  return t;
}

/**
 * The lines a confirmation lists, in selection order: a tool-removed entry as
 * its label and tool, any other as one line per path it covers.
 */
export function confirmList(entries: SelectedEntry[], home: string): string[] {
  const out: string[] = [];
  for (const e of entries) {
    if (e.tool) out.push(e.label + ' — removed by ' + e.tool);
    else if (e.paths?.length) for (const p of e.paths) out.push(tildePath(p, home));
    else out.push(e.path ? tildePath(e.path, home) : e.label);
  }
  return out;
}

/** The sentence about entries that an owning tool removes; empty without any. */
export function toolNote(entries: SelectedEntry[]): string {
  const n = entries.filter((e) => e.tool).length;
  if (n === 0) return '';
  return (
    ' ' +
    n +
    ' of these ' +
    form(n, 'is') +
    ' removed by the owning tool (simctl, docker, brew) and cannot be put back.'
  );
}

/** The confirmation for cleaning the selection in the given mode. */
export function cleanConfirm(
  mode: CleanMode,
  entries: SelectedEntry[],
  home: string,
  action: () => Promise<void>,
): ConfirmRecord {
  const head = count(entries.length, 'item') + ' · ' + formatBytes(selectedBytes(entries));
  const items = confirmList(entries, home);
  const note = toolNote(entries);
  if (mode === 'trash') {
    return {
      title: 'Move to Trash?',
      body: head + ' → ~/.Trash',
      items,
      note:
        'Safe & reversible. Space frees up when you empty the Trash (NUVRA has a button for that too).' +
        note,
      goLabel: 'Trash it',
      action,
    };
  }
  return {
    title: 'Delete permanently?',
    body: head + ' — no takebacks',
    items,
    note:
      'Big files, installers, apps and folders picked from Explore are always trashed, never hard-deleted, regardless of this choice.' +
      note,
    goLabel: 'Out with it',
    danger: true,
    action,
  };
}

/** Opens the confirmation for cleaning the current selection. */
export function confirmClean(mode: CleanMode): void {
  store.modal = cleanConfirm(mode, [...store.selected.values()], store.home, () =>
    startClean(mode),
  );
}

/** Empties the selection, with a short note that it happened. */
export function clearSelection(): void {
  store.selected.clear();
  showToast('selection cleared', 1500);
}

/** Throws the service's refusal; the selection then stays for another try. */
export async function startClean(mode: CleanMode): Promise<void> {
  await apiCall('/api/clean', { body: { ids: [...store.selected.keys()], mode } });
  page.cleanPending = true;
  void pollStatus();
}

export const LOST_CLEAN = 'Lost track of that clean — rescan to see where things stand.';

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
    r = await apiCall<CleanResultReply>('/api/clean-result');
  } catch {
    toastErr(LOST_CLEAN);
    store.selected.clear();
    return;
  }
  const t = outcomeToast(r);
  if (t.kind === 'ok') toastOk(t.text, t.ms);
  else toastErr(t.text, t.ms);
  // Bytes moved to the Trash are not freed: inside the scanned root the tree
  // shows them under the Trash folder until it is emptied.
  const trash = trashFolder(store.home);
  let view: TreeView = { tree: store.tree, zoom: store.zoom };
  for (const o of r.results ?? []) {
    if (!o.ok || !o.path) continue;
    view = dropFromTree(view, o.path, o.freed ?? 0);
    if (o.mode === 'trash' && trash) view = addToTree(view, trash, o.freed ?? 0);
  }
  store.tree = view.tree;
  store.zoom = view.zoom;
  store.selected.clear();
  try {
    await fetchCleanup();
  } catch {
    // The old report stays until the next scan.
  }
}

/** Opens the confirmation for emptying the Trash through Finder. */
export function confirmEmptyTrash(): void {
  const size = store.cleanup?.trashSize ?? 0;
  store.modal = {
    title: 'Empty the Trash?',
    body: 'Everything in ~/.Trash (' + formatBytes(size) + ') will be gone for good.',
    note: 'Finder does the emptying. This is the point of no return.',
    goLabel: 'Empty Trash',
    danger: true,
    action: async () => {
      await apiCall('/api/empty-trash', { body: {} });
      toastOk('Trash emptied. NUVRA is satisfied.');
      if (store.cleanup) store.cleanup.trashSize = 0;
    },
  };
}
