// Pure helpers for "Where the used space went": the bar's segments over the
// whole disk and one sentence for each part of the used space.

import type { SpaceHolder, SpacePart, SpaceReply } from '../api/cleanup';
import { formatBytes } from '../format/format';

export const SPACE_COLOURS: Record<string, string> = {
  scanned: '#ff3ea5',
  trash: '#f6d84c',
  deletedOpen: '#ec835a',
  elsewhere: '#7a6b7d',
  // Hatched: kept back, neither used nor free.
  reserved: 'repeating-linear-gradient(135deg, #7a6b7d 0 2px, #3a303d 2px 6px)',
};
const OTHER_COLOUR = '#55495a';

/** Programs named one by one; the rest are summed up in one sentence. */
export const MAX_NAMED = 5;

export interface SpaceSegment {
  key: string;
  label: string;
  bytes: number;
  /** Share of the disk's total, 0 to 1. */
  share: number;
  colour: string;
}

/**
 * The bar: one segment per part with bytes, in the reply's order, then the
 * space kept back for the system; the rest of the track is free space. Shares
 * are of the total, so the bar reads as the whole disk.
 */
export function spaceSegments(r: SpaceReply): SpaceSegment[] {
  const total = r.total > 0 ? r.total : 0;
  const share = (n: number) => (total > 0 ? Math.max(0, n) / total : 0);
  const out: SpaceSegment[] = r.parts
    .filter((p) => p.bytes > 0)
    .map((p) => ({
      key: p.key,
      label: p.label,
      bytes: p.bytes,
      share: share(p.bytes),
      colour: SPACE_COLOURS[p.key] ?? OTHER_COLOUR,
    }));
  if (r.reserved > 0) {
    out.push({
      key: 'reserved',
      label: 'Kept for the system',
      bytes: r.reserved,
      share: share(r.reserved),
      colour: SPACE_COLOURS.reserved,
    });
  }
  return out;
}

/**
 * Holders grouped by program name (several processes of one program are one
 * program to restart), most bytes first. A program's bytes are capped at the
 * part's bytes: two of its processes may hold the same file.
 */
export function holdersByName(
  holders: SpaceHolder[],
  cap: number,
): { name: string; bytes: number }[] {
  const byName = new Map<string, number>();
  for (const h of holders) byName.set(h.name, (byName.get(h.name) ?? 0) + h.bytes);
  return [...byName]
    .map(([name, bytes]) => ({ name: name || 'A program', bytes: Math.min(bytes, cap) }))
    .sort((a, b) => b.bytes - a.bytes || a.name.localeCompare(b.name));
}

/**
 * The sentences for one part: one for most, one per named program for
 * deleted files still held open. `where` is the scanned root as shown.
 */
export function partSentences(p: SpacePart, where: string): string[] {
  switch (p.key) {
    case 'scanned':
      return [`What I counted in ${where}: everything the scan found on this disk.`];
    case 'trash':
      return p.bytes > 0
        ? [
            'Trashed things outside the scanned folder. They keep their space until the Trash is emptied.',
          ]
        : ['Nothing in the Trash outside the scanned folder.'];
    case 'deletedOpen': {
      const named = holdersByName(p.holders ?? [], p.bytes).filter((h) => h.bytes > 0);
      if (p.bytes <= 0 || named.length === 0)
        return ['No running program holds on to deleted files.'];
      const out = named
        .slice(0, MAX_NAMED)
        .map(
          (h) =>
            `${h.name} still holds ${formatBytes(h.bytes)} of deleted files: restarting it frees them.`,
        );
      const rest = named.slice(MAX_NAMED);
      if (rest.length) {
        out.push(
          `${rest.length} more ${rest.length === 1 ? 'program holds' : 'programs hold'} ` +
            `${formatBytes(rest.reduce((t, h) => t + h.bytes, 0))} more.`,
        );
      }
      return out;
    }
    case 'elsewhere':
      return [
        `Other folders, other users and the system itself: everything on this disk outside ${where}.`,
      ];
    default:
      return [];
  }
}

/**
 * Why free space is smaller than total minus used; empty when nothing is kept
 * back.
 */
export function reservedSentence(r: SpaceReply): string {
  if (r.reserved <= 0) return '';
  return (
    `Free space is ${formatBytes(r.free)}, not ${formatBytes(r.total - r.used)}: ` +
    `the file system keeps ${formatBytes(r.reserved)} back for the system, ` +
    'so that it can still work when the disk is full.'
  );
}
