// Pure readings of a status reply for the scan progress views and the scan
// pill: percentages, the time left and the one-line texts. A missing status
// (before the first reply) reads as a scan with nothing counted yet.

import type { StatusReply, TopStatus } from '../api/status';
import { formatBytes, formatEta } from '../format/format';
import type { PlatformTexts } from '../platform_texts';

export type Progressish = Partial<StatusReply> | null | undefined;

/** The mascot's lines, shown in turn while a scan runs; one names the platform's cache folder. */
export function quips(texts: PlatformTexts): string[] {
  return [
    'She is not pleased with this disk. Not pleased at all.',
    'NUVRA is sniffing your node_modules…',
    'A cache a day keeps the free space away.',
    'Weighing caches. Some of these have seniority.',
    'NUVRA does not judge. NUVRA measures.',
    texts.cacheQuip,
    'Byte by byte, the bloat shall fall.',
  ];
}

export const QUIP_MS = 3200;

/** Shown rows of the per-root grid; the rest are counted in one line. */
export const TOP_ROWS = 30;

function n(v: number | undefined): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

/** Bytes found against the last scan of the same root, 0-99; null when no last scan is known. */
export function scanPercent(s: Progressish): number | null {
  const expected = n(s?.expectedBytes);
  if (expected <= 0) return null;
  return Math.min(99, (n(s?.bytes) / expected) * 100);
}

/** "~2 min" and the like; empty until 3 s have passed or without a last scan to go by. */
export function timeLeft(s: Progressish): string {
  const expected = n(s?.expectedBytes);
  const elapsed = n(s?.elapsed);
  if (expected <= 0 || elapsed < 3000) return '';
  const rate = n(s?.bytes) / (elapsed / 1000);
  if (!(rate > 0)) return '';
  return formatEta((expected - n(s?.bytes)) / rate);
}

/** Sizing jobs of the cleanup search done, 0-100; 0 while none are queued. */
export function cleanPercent(s: Progressish): number {
  const total = n(s?.cleanTotal);
  if (total <= 0) return 0;
  return Math.min(100, (n(s?.cleanDone) / total) * 100);
}

/** The largest size among finished top-level folders, at least 1 (the bars' full width). */
export function largestDone(tops: TopStatus[] | null | undefined): number {
  let max = 1;
  for (const t of tops ?? []) if (t.state === 'done' && t.size > max) max = t.size;
  return max;
}

/** Width of a finished folder's bar in percent: its share of the largest, at least 2. */
export function topShare(size: number, largest: number): number {
  return Math.max(2, Math.min(100, (n(size) / Math.max(1, largest)) * 100));
}

export function treeRunning(s: Progressish): boolean {
  return s?.phases?.tree === 'running';
}

export function cleanupRunning(s: Progressish): boolean {
  return s?.phases?.cleanup === 'running';
}

/**
 * The scan's one progress figure, which the top bar's pill, the full view's
 * bar and the strip all show: how far the phase that is further behind has
 * come, 0-99, or null while that cannot be told. The tree walk counts against
 * the last scan of the same root (unknown on a first scan); the cleanup search
 * counts its sizing jobs (unknown until it has queued any, and then only
 * telling while the walk is over). The two run side by side, so the figure
 * does not fall back when the walk ends before the search.
 */
export function scanFigure(s: Progressish): number | null {
  const walk = treeRunning(s) ? scanPercent(s) : null;
  if (treeRunning(s) && walk === null) return null;
  const weigh = cleanupRunning(s) && n(s?.cleanTotal) > 0 ? Math.min(99, cleanPercent(s)) : null;
  if (walk === null) return weigh;
  return weigh === null ? walk : Math.min(walk, weigh);
}

export const FIRST_SCAN_CAPTION =
  "first scan of this folder — NUVRA is learning its size (next time you'll get a % and ETA)";

export const WEIGHING = 'weighing the junk';

/**
 * The caption under the full view's bar: against the last scan while the
 * figure is the walk's, else what holds it back.
 */
export function barCaption(s: Progressish): string {
  const figure = scanFigure(s);
  const pct = scanPercent(s);
  if (treeRunning(s) && pct === null) return FIRST_SCAN_CAPTION;
  if (figure === null) return cleanupRunning(s) ? WEIGHING : '';
  if (!treeRunning(s) || figure !== pct) return Math.round(figure) + '% · ' + WEIGHING;
  const eta = timeLeft(s);
  return (
    Math.round(pct) +
    "% of last scan's " +
    formatBytes(n(s?.expectedBytes)) +
    ' ' +
    (eta ? ' · ' + eta + ' left' : '')
  );
}

/** The one-line text of the strip shown above the disk map during a rescan. */
export function stripText(s: Progressish): string {
  if (treeRunning(s)) {
    let t = ' rescanning — ' + formatBytes(n(s?.bytes));
    const pct = scanFigure(s);
    if (pct !== null) {
      t += ' · ' + Math.round(pct) + '%';
      const eta = timeLeft(s);
      if (eta) t += ' · ' + eta + ' left';
    }
    return t;
  }
  if (cleanupRunning(s)) {
    return (
      ' cleanup intel ' + n(s?.cleanDone) + '/' + n(s?.cleanTotal) + ' — ' + (s?.cleanCurrent ?? '')
    );
  }
  return '';
}
