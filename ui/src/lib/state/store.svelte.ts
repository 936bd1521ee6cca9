// The one reactive store that every view reads and writes, and the few plain
// page values that no view shows. Everything runs on the page's single event
// thread; there is no locking, only the `polling` flag that keeps a second
// status loop from starting.

import { SvelteMap } from 'svelte/reactivity';
import type { Cleanup, ConfigReply, StatusReply, TreeNode } from '../api/types';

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
  status = $state<StatusReply | null>(null);
  /** Raw: nodes are replaced, never changed in place (see state/tree.ts). */
  tree = $state.raw<TreeNode | null>(null);
  cleanup = $state<Cleanup | null>(null);
  home = $state('');
  root = $state(readStored(ROOT_KEY));
  zoom = $state.raw<TreeNode[]>([]);
  hoverTop = $state<number | null>(null);
  /** Insertion order is selection order, which the clean request keeps. */
  selected = new SvelteMap<string, SelectedEntry>();
  tab = $state<Tab>(initialTab());
  toastMsg = $state('');
  toastKind = $state<ToastKind>('info');
  modal = $state<ConfirmRecord | null>(null);
  settingsOpen = $state(false);
  config = $state<ConfigReply | null>(null);
  stopped = $state(false);
  updateAvailable = $state('');

  scanning = $derived(this.status?.status === 'scanning');
  cleaningActive = $derived(this.status?.cleaning?.active === true);

  /** Back to the start-up values, local storage and address included. */
  reset(): void {
    this.status = null;
    this.tree = null;
    this.cleanup = null;
    this.home = '';
    this.root = readStored(ROOT_KEY);
    this.zoom = [];
    this.hoverTop = null;
    this.selected.clear();
    this.tab = initialTab();
    this.toastMsg = '';
    this.toastKind = 'info';
    this.modal = null;
    this.settingsOpen = false;
    this.config = null;
    this.stopped = false;
    this.updateAvailable = '';
  }
}

/** Page-life values that no view shows. */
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
