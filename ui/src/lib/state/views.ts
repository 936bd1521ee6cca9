// What a tab shows while its results are missing or on their way. A tab never
// says more than the service has said: nothing but a quiet loading state before
// the first status and while results the service already holds are fetched,
// the scan's progress only while a scan runs, and the waiting screen only when
// the service is idle.

import type { StatusReply } from '../api/status';

export type TabScreen = 'loading' | 'waiting' | 'progress' | 'results';

/**
 * `have`: the tab's results are in the store. `held`: the service says it has
 * them (`hasTree`, `hasCleanup`). `duringScan`: the tab shows its results
 * while a scan runs (the disk map does, under the progress strip).
 */
export function tabScreen(
  s: StatusReply | null,
  have: boolean,
  held: boolean,
  duringScan: boolean,
): TabScreen {
  if (!s) return 'loading';
  const scanning = s.status === 'scanning';
  if (have && (duringScan || !scanning)) return 'results';
  if (scanning) return 'progress';
  if (held) return 'loading';
  if (s.status === 'idle') return 'waiting';
  // A failed scan whose results never came: its last counts and the failed phase.
  return 'progress';
}
