// The settings: loading them into the store, and the settings drawer's
// working copies of the two root lists. The copies are taken from the stored
// settings each time the drawer opens, so closing without saving discards
// every change. A list that the service sends as null counts as empty.

import { getConfig, putConfig } from '../api/app';
import { errorText } from '../api/client';
import type { ConfigReply, PutConfigReply } from '../api/app';
import { loadKept } from './keep';
import { refreshStatus } from './sync';
import { store } from './store.svelte';
import { toastErr, toastOk } from './toast';

export type RootList = 'scan' | 'dev';

/** GET /api/config into the store; a failure shows the service's text. */
export async function loadConfig(): Promise<void> {
  try {
    store.setConfig(await getConfig());
  } catch (e) {
    toastErr(errorText(e));
  }
}

/**
 * GET /api/config for what the patterns kept out of the last scan, which
 * changes with every scan; the stored lists stay as they are. A failure keeps
 * what was known.
 */
async function refreshExcludeHits(): Promise<void> {
  try {
    store.setExcludeHits((await getConfig()).excludeHits ?? null);
  } catch {
    // The drawer shows the patterns without fresh counts.
  }
}

/** True when the lists differ in length or at any position. */
export function listsDiffer(
  a: readonly string[],
  b: readonly string[] | null | undefined,
): boolean {
  const bb = b ?? [];
  return a.length !== bb.length || a.some((x, i) => x !== bb[i]);
}

/** The list with the trimmed text appended, or the list itself when it is empty or already there. */
export function withEntry(list: string[], text: string): string[] {
  const t = text.trim();
  if (!t || list.includes(t)) return list;
  return [...list, t];
}

/**
 * The places offered as chips under the scan roots: the settings'
 * suggestions (else the home folder alone) and the mounted volumes, without
 * those already listed. Each shows once.
 */
export function suggestions(
  config: ConfigReply | null,
  home: string,
  scanRoots: readonly string[],
): string[] {
  const h = config?.home || home;
  const base = config?.suggested ?? (h ? [h] : []);
  const out: string[] = [];
  for (const p of [...base, ...(config?.volumes ?? [])]) {
    if (p && !scanRoots.includes(p) && !out.includes(p)) out.push(p);
  }
  return out;
}

/** What PUT /api/config refused, as lines for the user: folders, then patterns with why. */
export function rejectedTexts(rejected: PutConfigReply['rejected']): string[] {
  const folders: string[] = [];
  const out: string[] = [];
  for (const r of rejected ?? []) {
    if (typeof r === 'string') folders.push(r);
    else out.push(`Pattern "${r.pattern}" ${r.reason}`);
  }
  if (folders.length) out.unshift('Not folders, skipped: ' + folders.join(', '));
  return out;
}

export class SettingsDraft {
  scanRoots = $state<string[]>([]);
  devRoots = $state<string[]>([]);
  scanText = $state('');
  devText = $state('');
  /** Exclusion patterns, gitignore syntax. */
  exclude = $state<string[]>([]);
  excludeText = $state('');
  saving = $state(false);
  /** The settings are being read; the lists wait for them. */
  loading = $state(false);
  /**
   * The working copies hold the stored settings and may be edited. Before, an
   * edit would be overwritten when the settings arrive, so none is taken.
   */
  ready = $state(false);

  /** With no settings loaded there is nothing to save. */
  changed = $derived(
    !!store.config &&
      (listsDiffer(this.scanRoots, store.config.scanRoots) ||
        listsDiffer(this.devRoots, store.config.devRoots) ||
        listsDiffer(this.exclude, store.config.exclude)),
  );

  /**
   * Opening the drawer: a fresh status (not awaited, for the Full Disk Access
   * line), the settings when none are stored yet (else, not awaited, what the
   * patterns kept out of the last scan), then the working copies.
   */
  async open(): Promise<void> {
    void refreshStatus();
    this.ready = false;
    this.scanText = '';
    this.devText = '';
    this.excludeText = '';
    void loadKept();
    if (!store.config) {
      this.loading = true;
      await loadConfig();
      this.loading = false;
    } else {
      void refreshExcludeHits();
    }
    this.scanRoots = [...(store.config?.scanRoots ?? [])];
    this.devRoots = [...(store.config?.devRoots ?? [])];
    this.exclude = [...(store.config?.exclude ?? [])];
    this.ready = !!store.config;
  }

  /** Adds the typed text (or the given path) to a list; the typed text is then emptied. */
  add(which: RootList, path?: string): void {
    if (!this.ready) return;
    if (which === 'scan') {
      this.scanRoots = withEntry(this.scanRoots, path ?? this.scanText);
      if (path === undefined) this.scanText = '';
    } else {
      this.devRoots = withEntry(this.devRoots, path ?? this.devText);
      if (path === undefined) this.devText = '';
    }
  }

  /** Adds the typed pattern; the service checks it on save. */
  addPattern(): void {
    if (!this.ready) return;
    this.exclude = withEntry(this.exclude, this.excludeText);
    this.excludeText = '';
  }

  removePattern(i: number): void {
    if (!this.ready) return;
    this.exclude = this.exclude.filter((_, j) => j !== i);
  }

  remove(which: RootList, i: number): void {
    if (!this.ready) return;
    if (which === 'scan') this.scanRoots = this.scanRoots.filter((_, j) => j !== i);
    else this.devRoots = this.devRoots.filter((_, j) => j !== i);
  }

  /**
   * PUT /api/config with the working lists. On success the stored settings
   * and the status's scan roots take the lists as the service kept them, a
   * toast reports the outcome and the drawer closes; on failure the service's
   * text shows and the drawer stays open with the lists as they were.
   */
  async save(): Promise<void> {
    this.saving = true;
    try {
      const r = await putConfig(this.scanRoots, this.devRoots, this.exclude);
      store.keepSavedRoots(r.scanRoots ?? [], r.devRoots);
      store.keepSavedExclude(r.exclude ?? [], r.excludeHits ?? null);
      const rejected = rejectedTexts(r.rejected);
      if (rejected.length) toastErr(rejected.join(' · '));
      else toastOk('Settings saved.');
      store.closeSettings();
    } catch (e) {
      toastErr(errorText(e));
    } finally {
      this.saving = false;
    }
  }
}
