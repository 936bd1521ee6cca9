// The clean flow up to the service: the confirmations, starting a clean and
// emptying the Trash. The job itself runs in the service; the status loop
// watches it and collects its outcome (clean_result.ts). The texts are built
// by pure functions so they can be checked without a page.

import { postClean, postEmptyTrash, type CleanMode } from '../api/clean';
import { formatBytes, tildePath } from '../format/format';
import { count, form } from '../format/plural';
import { followClean } from './polling';
import { store, type ConfirmRecord, type SelectedEntry } from './store.svelte';
import { showToast, toastOk } from './toast';

export type { CleanMode };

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
  store.openModal(
    cleanConfirm(mode, [...store.selected.values()], store.home, () => startClean(mode)),
  );
}

/** Empties the selection, with a short note that it happened. */
export function clearSelection(): void {
  store.clearSelection();
  showToast('selection cleared', 1500);
}

/** Throws the service's refusal; the selection then stays for another try. */
export async function startClean(mode: CleanMode): Promise<void> {
  await postClean([...store.selected.keys()], mode);
  followClean();
}

/** Opens the confirmation for emptying the Trash. */
export function confirmEmptyTrash(): void {
  const size = store.cleanup?.trashSize ?? 0;
  store.openModal({
    title: 'Empty the Trash?',
    body: store.texts.emptyTrashBody(formatBytes(size)),
    note: store.texts.emptyTrashNote,
    goLabel: 'Empty Trash',
    danger: true,
    action: async () => {
      await postEmptyTrash();
      toastOk('Trash emptied. NUVRA is satisfied.');
      store.setTrashSize(0);
    },
  });
}
