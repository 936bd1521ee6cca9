// The one reactive store that every view reads, and the few plain page values
// that no view shows. The store's fields are private: views read them through
// getters (reactive, as the fields themselves), and every change goes through
// a method named after what happens, so that a search for the method finds
// every writer. Records handed out (status, report, settings) are typed
// read-only; change them through the methods too. Everything runs on the
// page's single event thread; there is no locking, only the `polling` flag
// that keeps a second status loop from starting.
//
// To add a field: a private `#field = $state(...)`, a getter, a method for
// each kind of change, and its start-up value in `reset`.

import { SvelteMap } from 'svelte/reactivity';
import type { ConfigReply, ExcludeHits } from '../api/app';
import type { Cleanup } from '../api/cleanup';
import type { Platform, StatusReply } from '../api/status';
import type { TreeNode } from '../api/tree';
import { textsFor, type PlatformTexts } from '../platform_texts';
import type { TreeView } from './tree';

export const ROOT_KEY = 'nuvra.root';
export const CLEANUP_HASH = '#cleanup';

export type Tab = 'explore' | 'cleanup';
export type ToastKind = 'info' | 'ok' | 'err';

/** What the user ticked or queued, keyed by candidate id. */
export interface SelectedEntry {
  size: number;
  label: string;
  path: string;
  paths?: string[];
  tool?: string;
}

/** An open confirmation dialog. `action` runs when the user confirms. */
export interface ConfirmRecord {
  title: string;
  body: string;
  items?: string[];
  note: string;
  goLabel: string;
  danger?: boolean;
  action: () => Promise<void>;
}

/** Reads local storage, taking a refusal (privacy mode, quota) as "nothing stored". */
export function readStored(key: string): string {
  try {
    return globalThis.localStorage?.getItem(key) ?? '';
  } catch {
    return '';
  }
}

/** Writes local storage; a refusal is ignored. */
export function writeStored(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // The root is then simply not remembered across restarts.
  }
}

function initialTab(): Tab {
  return globalThis.location?.hash === CLEANUP_HASH ? 'cleanup' : 'explore';
}

export class Store {
  #status = $state<StatusReply | null>(null);
  /** Kept from the last status that named it, also while no status is shown. */
  #platform = $state<Platform | null>(null);
  #texts = $derived(textsFor(this.#platform));
  /** Raw: nodes are replaced, never changed in place (see state/tree.ts). */
  #tree = $state.raw<TreeNode | null>(null);
  #cleanup = $state<Cleanup | null>(null);
  #home = $state('');
  #root = $state(readStored(ROOT_KEY));
  #zoom = $state.raw<TreeNode[]>([]);
  #hoverTop = $state<number | null>(null);
  /** Insertion order is selection order, which the clean request keeps. */
  #selected = new SvelteMap<string, SelectedEntry>();
  #tab = $state<Tab>(initialTab());
  #toastMsg = $state('');
  #toastKind = $state<ToastKind>('info');
  #modal = $state<ConfirmRecord | null>(null);
  #settingsOpen = $state(false);
  #config = $state<ConfigReply | null>(null);
  #kept = $state<string[]>([]);
  /** Folders whose keep mark was taken away since the tree was fetched. */
  #unkept = $state<string[]>([]);
  #stopped = $state(false);
  #updateAvailable = $state('');
  /** Days a project must be untouched to show among the findings; 0 shows all. */
  #untouchedDays = $state(0);

  #scanning = $derived(this.#status?.status === 'scanning');
  #cleaningActive = $derived(this.#status?.cleaning?.active === true);

  /** The status reply on screen; null before the first one. */
  get status(): Readonly<StatusReply> | null {
    return this.#status;
  }
  /** The kept folders the service knows (GET /api/kept), sorted. */
  get kept(): readonly string[] {
    return this.#kept;
  }
  /** The disk tree of the last scan; null until it is fetched. */
  get tree(): TreeNode | null {
    return this.#tree;
  }
  /** The normalised cleanup report; null until it is fetched. */
  get cleanup(): Readonly<Cleanup> | null {
    return this.#cleanup;
  }
  /** The user's home folder as the last status named it. */
  get home(): string {
    return this.#home;
  }
  /** The folder the scan button scans. */
  get root(): string {
    return this.#root;
  }
  /** The disk map's zoom stack; its last entry is the folder shown. */
  get zoom(): TreeNode[] {
    return this.#zoom;
  }
  /** The position of the folder row under the pointer, for the chart's highlight. */
  get hoverTop(): number | null {
    return this.#hoverTop;
  }
  get selected(): ReadonlyMap<string, SelectedEntry> {
    return this.#selected;
  }
  get tab(): Tab {
    return this.#tab;
  }
  /** The toast's text; empty while none shows. */
  get toastMsg(): string {
    return this.#toastMsg;
  }
  get toastKind(): ToastKind {
    return this.#toastKind;
  }
  get modal(): ConfirmRecord | null {
    return this.#modal;
  }
  get settingsOpen(): boolean {
    return this.#settingsOpen;
  }
  /** The stored settings; null until the drawer first loads them. */
  get config(): Readonly<ConfigReply> | null {
    return this.#config;
  }
  /** The service was told to quit: the stopped screen covers the page. */
  get stopped(): boolean {
    return this.#stopped;
  }
  /** A newer version to announce in the banner; empty when none or dismissed. */
  get updateAvailable(): string {
    return this.#updateAvailable;
  }
  /**
   * The findings show only projects untouched for at least this many days
   * (findings/age.ts); 0 shows every project. Kept for the page's life only,
   * as the disk map's colouring is.
   */
  get untouchedDays(): number {
    return this.#untouchedDays;
  }
  get scanning(): boolean {
    return this.#scanning;
  }
  get cleaningActive(): boolean {
    return this.#cleaningActive;
  }

  setStatus(s: StatusReply): void {
    this.#status = s;
    if (s.platform) this.#platform = s.platform;
  }

  /** The words of the platform the service runs on (platform_texts.ts). */
  get texts(): PlatformTexts {
    return this.#texts;
  }

  /** The first-run screen was accepted: the status on screen says so from now on. */
  markWelcomed(): void {
    if (this.#status) this.#status.welcomed = true;
  }

  /** A freshly fetched tree, shown from its root. */
  showTree(t: TreeNode): void {
    this.#tree = t;
    this.#zoom = [t];
  }

  /** A changed tree with its zoom stack (see state/tree.ts). */
  setTreeView(view: TreeView): void {
    this.#tree = view.tree;
    this.#zoom = view.zoom;
  }

  setZoom(zoom: TreeNode[]): void {
    this.#zoom = zoom;
  }

  setHoverTop(i: number | null): void {
    this.#hoverTop = i;
  }

  setCleanup(c: Cleanup | null): void {
    this.#cleanup = c;
  }

  /** The Trash's new size, with the trash folders it could not read when told; nothing without a report. */
  setTrashSize(bytes: number, unreadable?: string[]): void {
    if (!this.#cleanup) return;
    this.#cleanup.trashSize = bytes;
    if (unreadable) this.#cleanup.trashUnreadable = unreadable;
  }

  /** A new scan was accepted: tree, report, zoom and selection go. */
  clearResults(): void {
    this.#tree = null;
    this.#cleanup = null;
    this.#zoom = [];
    this.#selected.clear();
  }

  setHome(home: string): void {
    this.#home = home;
  }

  setRoot(root: string): void {
    this.#root = root;
  }

  /** Adds or replaces the entry under `id`; a new one goes last in selection order. */
  select(id: string, entry: SelectedEntry): void {
    this.#selected.set(id, entry);
  }

  unselect(id: string): void {
    this.#selected.delete(id);
  }

  clearSelection(): void {
    this.#selected.clear();
  }

  setTab(tab: Tab): void {
    this.#tab = tab;
  }

  /** Puts up the toast's text; see state/toast.ts for the timer that hides it. */
  setToast(text: string, kind: ToastKind): void {
    this.#toastMsg = text;
    this.#toastKind = kind;
  }

  hideToast(): void {
    this.#toastMsg = '';
  }

  openModal(record: ConfirmRecord): void {
    this.#modal = record;
  }

  /** Closes the dialog when it is still `record` (a newer one stays). */
  closeModal(record: ConfirmRecord): void {
    if (this.#modal === record) this.#modal = null;
  }

  openSettings(): void {
    this.#settingsOpen = true;
  }

  closeSettings(): void {
    this.#settingsOpen = false;
  }

  setConfig(c: ConfigReply): void {
    this.#config = c;
  }

  /** Saved exclusion patterns as the service kept them, with what they kept out of the last scan. */
  keepSavedExclude(exclude: string[], hits: ExcludeHits | null): void {
    if (!this.#config) return;
    this.#config.exclude = exclude;
    this.#config.excludeHits = hits;
  }

  /** What the patterns kept out of the last scan, read afresh. */
  setExcludeHits(hits: ExcludeHits | null): void {
    if (this.#config) this.#config.excludeHits = hits;
  }

  /** Whether the keep mark of path was taken away since the tree was fetched. */
  unkept(path: string): boolean {
    return this.#unkept.includes(path);
  }

  setKept(list: string[]): void {
    this.#kept = [...list].sort();
  }

  /** A keep mark was put (keep) or taken away at path. */
  markKept(path: string, keep: boolean): void {
    const rest = this.#kept.filter((k) => k !== path);
    this.#kept = keep ? [...rest, path].sort() : rest;
    const others = this.#unkept.filter((k) => k !== path);
    this.#unkept = keep ? others : [...others, path];
  }

  /** Saved root lists as the service kept them: into the settings and the status's scan roots. */
  keepSavedRoots(scanRoots: string[], devRoots: string[] | null): void {
    if (this.#config) {
      this.#config.scanRoots = scanRoots;
      this.#config.devRoots = devRoots;
    }
    if (this.#status) this.#status.scanRoots = scanRoots;
  }

  /** The service is told to quit: the stopped screen shows and the drawer closes. */
  showStopped(): void {
    this.#stopped = true;
    this.#settingsOpen = false;
  }

  /** See `untouchedDays`; state/selection.ts unticks what the new choice hides. */
  setUntouchedDays(days: number): void {
    this.#untouchedDays = days;
  }

  announceUpdate(version: string): void {
    this.#updateAvailable = version;
  }

  dismissUpdate(): void {
    this.#updateAvailable = '';
  }

  /** Back to the start-up values, local storage and address included. */
  reset(): void {
    this.#status = null;
    this.#platform = null;
    this.#tree = null;
    this.#cleanup = null;
    this.#home = '';
    this.#root = readStored(ROOT_KEY);
    this.#zoom = [];
    this.#hoverTop = null;
    this.#selected.clear();
    this.#tab = initialTab();
    this.#toastMsg = '';
    this.#toastKind = 'info';
    this.#modal = null;
    this.#settingsOpen = false;
    this.#config = null;
    this.#stopped = false;
    this.#updateAvailable = '';
    this.#untouchedDays = 0;
  }
}

/**
 * Page-life values that no view shows, so plain (not reactive). Each has one
 * writer: `statusAsked`, `statusShown` and `lastTrashCheck` sync.ts;
 * `welcomedHere` and `statusFloor` actions.ts; the rest polling.ts.
 */
export interface PageFlags {
  /** The first-run acceptance was sent from this page. */
  welcomedHere: boolean;
  /** The newer version was announced once in this page's life. */
  updateAnnounced: boolean;
  /** A clean was started or seen running and its outcome is not yet collected. */
  cleanPending: boolean;
  /** The status loop is running. */
  polling: boolean;
  /** Time (ms) of the last Trash re-measure; 0 at start. */
  lastTrashCheck: number;
  /** Status requests sent so far; each reply is known by its request's number. */
  statusAsked: number;
  /** The number of the request whose reply is on screen; an older reply arriving later is dropped. */
  statusShown: number;
  /**
   * Replies to requests numbered below this are not shown: they were sent before
   * a scan was accepted and would show the state before it. Infinity while a
   * scan is being started.
   */
  statusFloor: number;
}

export function newPageFlags(): PageFlags {
  return {
    welcomedHere: false,
    updateAnnounced: false,
    cleanPending: false,
    polling: false,
    lastTrashCheck: 0,
    statusAsked: 0,
    statusShown: 0,
    statusFloor: 0,
  };
}

export const store = new Store();
export const page: PageFlags = newPageFlags();

/** Start-up state for the store and the page values; for tests. */
export function resetForTest(): void {
  store.reset();
  Object.assign(page, newPageFlags());
}
