// What grew since the baseline scan (the last completed scan of the same
// root): growth of tree nodes and report rows, its wording and its colours.
// Pure helpers; nothing here reads the store.

import type { Item } from '../api/cleanup';
import type { TreeNode } from '../api/tree';
import { formatBytes } from '../format/format';

/** How a node compares with the baseline. */
export type Change = 'grew' | 'shrank' | 'new' | 'same';

export const CHANGE_COLOURS: Record<Change, string> = {
  grew: '#ff5a5f',
  shrank: '#2fbf71',
  new: '#f6d84c',
  same: '#55534c',
};

export const CHANGE_WORDS: Record<Change, string> = {
  grew: 'grew',
  shrank: 'shrank',
  new: 'new',
  same: 'about the same',
};

const MINUS = '\u2212';
// Changes below both bounds read as "the same": a folder's size moves a little
// between any two scans (caches, logs), and that is not news.
const SAME_BYTES = 64 * 1024;
const SAME_SHARE = 0.005;

/** Bytes gained since the baseline (negative when shrunk); null when the entry is new or there is no baseline. */
export function growthOf(n: { size: number; prev?: number | null }): number | null {
  return typeof n.prev === 'number' ? n.size - n.prev : null;
}

/** How n compares with the baseline; null when there is no baseline at all. */
export function changeOf(n: TreeNode | Item, hasBaseline: boolean): Change | null {
  if (!hasBaseline) return null;
  const g = growthOf(n);
  if (g === null) return 'new';
  const prev = n.prev as number;
  if (Math.abs(g) < SAME_BYTES || Math.abs(g) < prev * SAME_SHARE) return 'same';
  return g > 0 ? 'grew' : 'shrank';
}

/** "+52 MB", "−1.2 GB" (a true minus sign), "±0 B" for no change. */
export function formatGrowth(bytes: number): string {
  if (!bytes) return '\u00b10 B';
  return (bytes > 0 ? '+' : MINUS) + formatBytes(Math.abs(bytes));
}

const DAYS = ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

function dayStart(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

/**
 * A past moment in words, in the local zone: "today", "yesterday", the weekday
 * within the last six days ("Tuesday"), else "9 Dec", with the year when it is
 * not this year ("9 Dec 2025"). `now` is in milliseconds.
 */
export function dateWords(unix: number, now = Date.now()): string {
  const then = new Date(unix * 1000);
  const today = new Date(now);
  const days = Math.round((dayStart(today) - dayStart(then)) / 86400000);
  if (days <= 0) return 'today';
  if (days === 1) return 'yesterday';
  if (days < 7) return DAYS[then.getDay()];
  const short = then.getDate() + ' ' + MONTHS[then.getMonth()];
  return then.getFullYear() === today.getFullYear() ? short : short + ' ' + then.getFullYear();
}

/** "since Tuesday", "since 9 Dec"; "" without a baseline. */
export function since(baselineAt: number | null | undefined, now = Date.now()): string {
  return baselineAt ? 'since ' + dateWords(baselineAt, now) : '';
}

/**
 * The growth of n in words, for screen readers and tooltips: "grew 52 MB since
 * Tuesday", "shrank 1.2 GB since 9 Dec", "new since today", "about the same
 * since Tuesday"; "" without a baseline.
 */
export function growthWords(
  n: TreeNode | Item,
  baselineAt: number | null | undefined,
  now = Date.now(),
): string {
  const c = changeOf(n, !!baselineAt);
  if (!c) return '';
  const when = since(baselineAt, now);
  if (c === 'grew' || c === 'shrank') {
    return c + ' ' + formatBytes(Math.abs(growthOf(n) as number)) + ' ' + when;
  }
  return CHANGE_WORDS[c] + ' ' + when;
}

/** The growth shown beside a size: "+52 MB", "−1.2 GB", "new"; "" when unchanged or without a baseline. */
export function growthTag(n: TreeNode | Item, hasBaseline: boolean): string {
  const c = changeOf(n, hasBaseline);
  if (c === 'new') return 'new';
  if (c === 'grew' || c === 'shrank') return formatGrowth(growthOf(n) as number);
  return '';
}

/**
 * The growth of a set of report rows: what they hold now less what those of
 * them that were findings then held. Rows new since the baseline count whole.
 * Null without a baseline.
 */
export function rowsGrowth(rows: Item[], hasBaseline: boolean): number | null {
  if (!hasBaseline) return null;
  let g = 0;
  for (const r of rows) g += r.size - (typeof r.prev === 'number' ? r.prev : 0);
  return g;
}
