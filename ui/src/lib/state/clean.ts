// Starting a clean and collecting its outcome. The job itself runs in the
// service; the polling loop watches it and calls collectCleanResult once, on
// the first status that no longer shows it active.

import { apiCall } from '../api/client';
import { formatBytes, leafName } from '../format/format';
import { fetchCleanup } from './actions';
import { pollStatus } from './polling';
import { page, store } from './store.svelte';
import { dropFromTree, type TreeView } from './tree';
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
  const allTrash = good.every((o) => o.mode === 'trash');
  const head =
    'NUVRA swept out ' +
    good.length +
    (good.length === 1 ? ' item' : ' items') +
    ' — ' +
    formatBytes(r.freed || 0) +
    ' ' +
    (allTrash ? 'moved to Trash' : 'freed') +
    '.';
  let fail = '';
  if (bad.length === 1) fail = leafName(bad[0].path) + ' stayed: ' + (bad[0].error ?? '');
  else if (bad.length > 1)
    fail =
      bad.length + ' items stayed. First: ' + leafName(bad[0].path) + ' — ' + (bad[0].error ?? '');
  if (good.length && bad.length) return { text: head + ' ' + fail, kind: 'err', ms: 12000 };
  if (good.length) return { text: head, kind: 'ok', ms: 6000 };
  return { text: 'Nothing was removed. ' + fail, kind: 'err', ms: 12000 };
}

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
  else showToast(t.text, t.ms, 'err');
  let view: TreeView = { tree: store.tree, zoom: store.zoom };
  for (const o of r.results ?? []) {
    if (o.ok && o.path) view = dropFromTree(view, o.path, o.freed ?? 0);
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
