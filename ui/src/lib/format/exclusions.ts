// The line under each exclusion pattern in the settings drawer: what the
// pattern kept out of the last scan, or, when that is not known (no scan yet,
// a scan restored at start, a pattern added since), the roots it is matched
// against.

import type { ExcludeHits } from '../api/app';
import { tildePath } from './format';
import { count } from './plural';

export interface ExclusionNote {
  text: string;
  /** The longer account, for a tooltip. */
  title: string;
}

/** The note of `pattern`; `roots` are the roots it is matched against now. */
export function exclusionNote(
  pattern: string,
  hits: ExcludeHits | null | undefined,
  roots: readonly string[],
  home: string,
): ExclusionNote {
  const known = hits && Object.hasOwn(hits, pattern) ? hits[pattern] : undefined;
  if (!Array.isArray(known)) {
    const touched = roots.map((r) => tildePath(r, home)).join(', ');
    return {
      text: roots.length ? `matched under ${touched}` : 'no roots yet',
      title: 'Matched relative to each of these roots',
    };
  }
  if (!known.length) {
    return {
      text: 'nothing kept out in the last scan',
      title: 'The last scan met no folder this pattern keeps out',
    };
  }
  const total = known.reduce((n, h) => n + h.folders, 0);
  return {
    text: `kept out ${count(total, 'folder')} under ${known.map((h) => tildePath(h.root, home)).join(', ')}`,
    title: known
      .map((h) => `${tildePath(h.root, home)}: ${count(h.folders, 'folder')}`)
      .join(' · '),
  };
}
