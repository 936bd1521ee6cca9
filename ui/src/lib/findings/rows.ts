// What one row of a finding says: its label, the muted line under it and its
// badges. Pure, so the wording is tested without drawing anything.

import type { Item } from '../api/cleanup';
import { ageDays, formatAge, formatBytes, leafName, tildePath } from '../format/format';
import { form } from '../format/plural';
import { MACOS_TEXTS, type PlatformTexts } from '../platform_texts';
import { isSelectable } from '../state/cleanup';
import type { FindingKind } from './findings';

export type BadgeTone = 'warning' | 'old' | 'good' | 'dim';
export type BadgeIcon = 'skull' | 'clock' | 'check' | 'alert' | 'eye' | 'wrench' | null;

export interface Badge {
  tone: BadgeTone;
  icon: BadgeIcon;
  text: string;
}

/** Label of a row from one of the report's fixed lists. */
export function fixedLabel(kind: FindingKind, it: Item): string {
  switch (kind) {
    case 'artifacts':
      return (it.project ?? '') + ' / ' + (it.kind ?? '');
    case 'nodeVersions':
      return (it.version ?? '') + (it.current ? ', in use and protected' : '');
    case 'bigFiles':
      return leafName(it.path);
    case 'nodeModules':
      return it.project ?? '';
    default:
      return it.label || it.project || it.path;
  }
}

/** The muted line under a fixed-list row: the path, and the note when there is one. */
export function fixedLine(it: Item, home: string): string {
  return tildePath(it.path, home) + (it.note ? ' · ' + it.note : '');
}

export function fixedBadges(kind: FindingKind, it: Item, now = Date.now()): Badge[] {
  const out: Badge[] = [];
  if (kind === 'nodeModules' || kind === 'artifacts') {
    const d = ageDays(it.lastActive, now);
    const age = formatAge(it.lastActive, now);
    if (d > 180) out.push({ tone: 'old', icon: 'skull', text: 'ancient · ' + age });
    else if (d > 60) out.push({ tone: 'warning', icon: 'clock', text: 'stale · ' + age });
    else if (d >= 0 && d < 14) out.push({ tone: 'good', icon: 'check', text: 'active · ' + age });
    else out.push({ tone: 'dim', icon: null, text: age });
  }
  if (kind === 'bigFiles') out.push({ tone: 'dim', icon: null, text: formatAge(it.mtime, now) });
  if (it.risk === 'mind') out.push({ tone: 'warning', icon: 'alert', text: 'check first' });
  if (it.current) out.push({ tone: 'good', icon: 'check', text: 'in use' });
  return out;
}

/** The muted line under a group row. */
export function groupLine(
  groupKey: string,
  it: Item,
  home: string,
  texts: PlatformTexts = MACOS_TEXTS,
): string {
  const parts: string[] = [];
  if (groupKey === 'applications') {
    parts.push(it.kind ?? '');
    if ((it.extra ?? 0) > 0) {
      const n = it.paths ? it.paths.length - 1 : 1;
      parts.push(formatBytes(it.extra!) + texts.leftInLibrary + n + ' ' + form(n, 'place'));
    }
    parts.push(it.note ?? '');
  } else {
    parts.push(tildePath(it.path, home));
    if ((it.paths?.length ?? 0) > 1)
      parts.push(it.paths!.length + ' ' + form(it.paths!.length, 'folder'));
    parts.push(it.note ?? '');
  }
  return parts.filter((p) => p !== '').join(' · ');
}

export function groupBadges(groupKey: string, it: Item, now = Date.now()): Badge[] {
  const out: Badge[] = [];
  const apps = groupKey === 'applications';
  if (it.busy)
    out.push({ tone: 'warning', icon: 'alert', text: 'quit ' + (it.guard ?? '') + ' first' });
  if (it.action === 'review') out.push({ tone: 'dim', icon: 'eye', text: 'measured only' });
  else if (it.action === 'tool') out.push({ tone: 'dim', icon: 'wrench', text: it.tool ?? '' });
  if (it.risk === 'mind') out.push({ tone: 'warning', icon: 'alert', text: 'check first' });
  if (it.lastActive) {
    out.push({
      tone: ageDays(it.lastActive, now) > 180 ? 'old' : 'dim',
      icon: 'clock',
      text: (apps ? 'opened' : 'used') + ' ' + formatAge(it.lastActive, now),
    });
  } else if (apps) {
    out.push({ tone: 'dim', icon: null, text: 'never opened, or unknown' });
  }
  return out;
}

/** The one bulk-select button of a fixed list: its text and which rows it adds. */
export interface BulkSelect {
  text: string;
  pick: (it: Item) => boolean;
}

/**
 * The bulk button a fixed list offers, or none (big files). Buttons only ever
 * add, and only rows that have an id.
 */
export function fixedBulk(kind: FindingKind, now = Date.now()): BulkSelect | null {
  const withId = (f: (it: Item) => boolean) => (it: Item) => !!it.id && f(it);
  switch (kind) {
    case 'nodeModules':
      return {
        text: 'Select stale (>60 d)',
        pick: withId((it) => ageDays(it.lastActive, now) > 60),
      };
    case 'caches':
      return { text: 'Select all safe', pick: withId((it) => it.risk !== 'mind') };
    case 'artifacts':
    case 'nodeVersions':
      return { text: 'Select all', pick: withId(() => true) };
    default:
      return null;
  }
}

const safeRow = (it: Item) => isSelectable(it) && it.risk === 'safe';

/** Whether a group offers "Select all safe": not applications, and one safe selectable row. */
export function offersSelectSafe(groupKey: string, items: Item[]): boolean {
  return groupKey !== 'applications' && items.some(safeRow);
}

/** The rows "Select all safe" adds: selectable, safe, and not held by a running guard. */
export function selectSafeRows(items: Item[]): Item[] {
  return items.filter((it) => safeRow(it) && !it.busy);
}
