// Turning the cleanup report into ranked findings, each told in Nuvra's voice,
// and the headline over them. Pure functions of the report, the scanned root
// and the clock, so the view only draws what these return.

import type { Cleanup, Item, NormalGroup } from '../api/cleanup';
import { ageDays, formatBytes, rootLabel } from '../format/format';
import { count, form } from '../format/plural';
import { MACOS_TEXTS, type PlatformTexts } from '../platform_texts';
import { isSelectable } from '../state/cleanup';

export type FindingKind =
  'group' | 'nodeModules' | 'artifacts' | 'caches' | 'nodeVersions' | 'bigFiles' | 'trash';

export interface Finding {
  key: string;
  kind: FindingKind;
  group?: NormalGroup;
  items: Item[];
  size: number;
  lookOnly: boolean;
  title: string;
  blurb: string;
}

const WORDS = [
  'no',
  'one',
  'two',
  'three',
  'four',
  'five',
  'six',
  'seven',
  'eight',
  'nine',
  'ten',
  'eleven',
  'twelve',
];

/** "no" … "twelve", then the digits. */
export function numberWord(n: number): string {
  return n >= 0 && n < WORDS.length ? WORDS[n] : String(n);
}

export function capitalise(s: string): string {
  return s.charAt(0).toUpperCase() + s.slice(1);
}

export const STACK_PALETTE = ['#ff3ea5', '#f6d84c', '#7fd6c2', '#c9a7ff', '#f4eef2'];
export const STACK_OTHER = '#55495a';

export const SHORT_NAMES: Record<string, string> = {
  xcode: 'Xcode',
  ai: 'AI tools',
  containers: 'Docker',
  packages: 'Packages',
  browsers: 'Browsers',
  apps: 'App caches',
  nodeModules: 'node_modules',
  artifacts: 'Build output',
  caches: 'Caches',
  nodeVersions: 'Node',
  bigFiles: 'Big files',
  trash: 'Trash',
};

export function shortName(f: Finding): string {
  return SHORT_NAMES[f.key] ?? f.title;
}

const SIX_MONTHS = 180;
const RUNTIME_TOOL = 'simctl runtime delete';

function sum(items: Item[]): number {
  return items.reduce((t, it) => t + (it.size || 0), 0);
}

function olderThan(it: Item, days: number, now: number): boolean {
  return ageDays(it.lastActive, now) > days;
}

/** The first two selectable rows as "A is 1.2 GB and B is 300 MB."; empty without any. */
function firstTwo(items: Item[]): string {
  const two = items.filter(isSelectable).slice(0, 2);
  if (two.length === 0) return '';
  return two.map((it) => (it.label ?? '') + ' is ' + formatBytes(it.size)).join(' and ') + '.';
}

function groupFinding(g: NormalGroup, now: number, texts: PlatformTexts): Finding {
  const sel = g.items.filter(isSelectable);
  // Applications are always look-only: they are uninstalled one by one.
  const lookOnly = sel.length === 0 || g.key === 'applications';
  const f: Finding = {
    key: g.key,
    kind: 'group',
    group: g,
    items: g.items,
    size: lookOnly ? sum(g.items) : sum(sel),
    lookOnly,
    title: g.title,
    blurb: g.sub,
  };
  switch (g.key) {
    case 'xcode': {
      const r = g.items.filter((it) => it.tool === RUNTIME_TOOL);
      const o = r.filter((it) => olderThan(it, SIX_MONTHS, now));
      f.title =
        r.length >= 2
          ? 'Xcode is keeping ' + numberWord(r.length) + ' copies of iOS'
          : 'Xcode left its things lying around';
      f.blurb =
        o.length > 0
          ? capitalise(numberWord(o.length)) +
            ' ' +
            form(o.length, 'has') +
            ' not been opened in six months. That alone is ' +
            formatBytes(sum(o)) +
            ', and Xcode fetches ' +
            form(o.length, 'it') +
            ' again if a project ever asks.'
          : 'Simulator runtimes, devices, device support and build leftovers.';
      break;
    }
    case 'ai':
      f.title = 'The assistants left their luggage';
      f.blurb = firstTwo(g.items) + ' Most of it comes back on its own if it is needed.';
      break;
    case 'containers':
      if (lookOnly) {
        f.title = 'Docker, which I may only look at';
        f.blurb =
          'Start Docker and scan again, and I can clear its build cache and unused images for you.';
      } else {
        f.title = 'Docker is hoarding';
        f.blurb =
          'Build cache and images nothing runs from. Volumes hold your data and are never touched from here.';
      }
      break;
    case 'packages':
      f.title = 'Download caches of every package manager you ever tried';
      f.blurb = firstTwo(g.items) + ' All of it is fetched again on demand.';
      break;
    case 'browsers':
      f.title = 'Browser caches';
      f.blurb = 'Web caches only. Logins, history and bookmarks stay where they are.';
      break;
    case 'apps':
      f.title = 'Apps keeping caches where nobody looks';
      f.blurb = firstTwo(g.items) + ' Settings and logins are not in here.';
      break;
    case 'system':
      f.title = "The system's own share, which I may only look at";
      f.blurb = texts.systemBlurb;
      break;
    case 'applications': {
      const y = g.items.filter((it) => olderThan(it, 365, now));
      f.title = count(g.items.length, 'application');
      const tail = texts.applicationsTail;
      f.blurb =
        y.length > 0
          ? capitalise(numberWord(y.length)) +
            ' ' +
            form(y.length, 'has') +
            ' not been opened in a year. ' +
            tail
          : tail;
      break;
    }
  }
  return f;
}

/**
 * All findings in display order: cleanable ones first, then by size, largest
 * first; ties keep the order of building (groups in report order, then the
 * fixed lists, then the Trash).
 */
export function buildFindings(
  c: Cleanup,
  scannedRoot: string,
  home: string,
  now = Date.now(),
  texts: PlatformTexts = MACOS_TEXTS,
): Finding[] {
  // A group that cleaning has emptied stays in the report but has nothing to show.
  const out: Finding[] = c.groups
    .filter((g) => g.items.length > 0)
    .map((g) => groupFinding(g, now, texts));
  const fixed = (
    kind: FindingKind,
    items: Item[],
    title: string,
    blurb: string,
    size = sum(items),
  ) => out.push({ key: kind, kind, items, size, lookOnly: false, title, blurb });

  const nm = c.nodeModules;
  if (nm.length) {
    const s = nm.filter((it) => olderThan(it, 60, now));
    const tail = ' One npm install brings any of them back.';
    fixed(
      'nodeModules',
      nm,
      nm.length + ' node_modules ' + form(nm.length, 'folder'),
      s.length
        ? capitalise(numberWord(s.length)) +
            ' ' +
            form(s.length, 'belongs to a project') +
            ' nobody has touched in two months.' +
            tail
        : 'All of them belong to projects still in use.' + tail,
    );
  }
  const art = c.artifacts;
  if (art.length)
    fixed(
      'artifacts',
      art,
      art.length + ' ' + form(art.length, 'pile') + ' of build output',
      'dist, build, .next, coverage. The next build makes them again.',
    );
  if (c.caches.length) fixed('caches', c.caches, 'Other app caches', texts.cachesBlurb);
  const idle = c.nodeVersions.filter((it) => !it.current);
  if (idle.length)
    fixed(
      'nodeVersions',
      c.nodeVersions,
      capitalise(numberWord(idle.length)) +
        ' Node ' +
        form(idle.length, 'version') +
        ' nobody is using',
      'Installed through nvm. The one in use is protected.',
      sum(idle),
    );
  const big = c.bigFiles;
  if (big.length)
    fixed(
      'bigFiles',
      big,
      big.length +
        ' big ' +
        form(big.length, 'file') +
        ' in ' +
        rootLabel(scannedRoot, home, texts.wholeDisk),
      'Over 250 MB each. I only ever move these to the Trash, so look each one in the eye first.',
    );
  const unreadable = c.trashUnreadable ?? [];
  if (c.trashSize > 0 || unreadable.length)
    fixed(
      'trash',
      [],
      'The Trash, still full',
      'Trashing only stages the reclaim. The space comes back when the Trash is emptied.' +
        (unreadable.length
          ? ' ' +
            (unreadable.length === 1
              ? 'One trash folder'
              : capitalise(numberWord(unreadable.length)) + ' trash folders') +
            ' could not be read, so ' +
            (unreadable.length === 1 ? 'it is' : 'they are') +
            ' not counted: ' +
            unreadable.join(', ') +
            '.'
          : ''),
      c.trashSize,
    );

  return out
    .map((f, i) => ({ f, i }))
    .sort((a, b) => Number(a.f.lookOnly) - Number(b.f.lookOnly) || b.f.size - a.f.size || a.i - b.i)
    .map((x) => x.f);
}

const GB = 2 ** 30;

/** Totals for the lead paragraph. The look-only total leaves out "applications". */
export function totals(fs: Finding[]): { cleanable: number; lookOnly: number } {
  let cleanable = 0;
  let lookOnly = 0;
  for (const f of fs) {
    if (!f.lookOnly) cleanable += f.size;
    else if (f.key !== 'applications') lookOnly += f.size;
  }
  return { cleanable, lookOnly };
}

export function headline(fs: Finding[], c: Cleanup): string {
  const cleanable = fs.filter((f) => !f.lookOnly);
  const total = totals(fs).cleanable;
  if (cleanable.length === 0 || total < GB)
    return 'Nothing much to scrub. Nuvra is almost pleased.';
  const first = cleanable[0];
  if (first.key === 'xcode') {
    const n = first.items.filter((it) => it.tool === RUNTIME_TOOL).length;
    if (n >= 2)
      return capitalise(numberWord(n)) + ' copies of iOS, and you wonder where the space went.';
  }
  if (first.kind === 'nodeModules')
    return first.items.length + ' node_modules folders, and you wonder where the space went.';
  if (c.diskTotal && (c.diskFree ?? 0) < 0.05 * c.diskTotal)
    return (
      formatBytes(c.diskFree ?? 0) +
      ' left on a ' +
      formatBytes(c.diskTotal) +
      ' disk. This will not do.'
    );
  return first.title + '. That is where the space went.';
}

/** Colour of a finding in the category stack, by its place among the cleanable ones. */
export function stackColours(fs: Finding[]): Map<string, string> {
  const m = new Map<string, string>();
  let n = 0;
  for (const f of fs) {
    m.set(f.key, !f.lookOnly && n < STACK_PALETTE.length ? STACK_PALETTE[n] : STACK_OTHER);
    if (!f.lookOnly) n++;
  }
  return m;
}

export interface Segment {
  finding: Finding;
  colour: string;
}

/** Segments of the category stack: the first five cleanable findings above 1.2 % of the cleanable total. */
export function stackSegments(fs: Finding[], colours: Map<string, string>): Segment[] {
  const total = totals(fs).cleanable;
  return fs
    .filter((f) => !f.lookOnly)
    .slice(0, 5)
    .filter((f) => f.size > 0.012 * total)
    .map((f) => ({ finding: f, colour: colours.get(f.key) ?? STACK_OTHER }));
}
