// The scan-root drop-down's options and its keyboard rules, kept apart from
// the view so that both can be checked without a browser.

import { isWholeDisk } from '../format/format';

/**
 * The places offered: "/" first, then the configured scan roots that are not
 * the whole disk, then the chosen root when it is none of these (a root
 * picked on an earlier run and since removed from the settings). Each place
 * shows once, even when the settings hold it twice.
 */
export function rootOptions(
  scanRoots: readonly string[] | null | undefined,
  root: string,
): string[] {
  const out = ['/'];
  for (const r of scanRoots ?? []) {
    if (r && !isWholeDisk(r) && !out.includes(r)) out.push(r);
  }
  if (root && !isWholeDisk(root) && !out.includes(root)) out.push(root);
  return out;
}

/** The root as the drop-down keeps it: the whole disk under either name is "/". */
export function normalRoot(root: string): string {
  return isWholeDisk(root) ? '/' : root;
}

export interface ListState {
  open: boolean;
  /** 0 to `count`; `count` is the entry for adding more places. */
  active: number;
}

export interface KeyOutcome extends ListState {
  /** The entry to choose: an option's position, or `count` for adding more places. */
  choose?: number;
  /** The key was handled and its default action must not run. */
  prevent: boolean;
}

/**
 * What a key press on the control does. Closed: Enter, Space and Arrow Down
 * open the list at `current` (the chosen root's position). Open: Escape and
 * Tab close it (their default action still runs), the arrows move between the
 * first option and the entry for adding more places, Enter and Space choose
 * the active entry.
 */
export function rootKey(s: ListState, key: string, count: number, current: number): KeyOutcome {
  if (!s.open) {
    if (key === 'Enter' || key === ' ' || key === 'ArrowDown') {
      return { open: true, active: current, prevent: true };
    }
    return { ...s, prevent: false };
  }
  switch (key) {
    case 'Escape':
    case 'Tab':
      return { open: false, active: s.active, prevent: false };
    case 'ArrowDown':
      return { open: true, active: Math.min(s.active + 1, count), prevent: true };
    case 'ArrowUp':
      return { open: true, active: Math.max(s.active - 1, 0), prevent: true };
    case 'Enter':
    case ' ':
      return { open: false, active: s.active, choose: s.active, prevent: true };
    default:
      return { ...s, prevent: false };
  }
}
