// The page's state of the growth views: whether the disk map is coloured by
// change, and the size history of the scanned root for its chart.

import { apiCall } from '../api/client';
import type { HistoryPoint } from '../api/types';

export const changes = $state({
  /** The disk map shows growth since the baseline instead of folder colours. */
  on: false,
  /** The root the history belongs to, and its last scans, oldest first. */
  historyRoot: '',
  history: [] as HistoryPoint[],
});

/** Fetches the size history of root; a failure leaves an empty history. */
export async function fetchHistory(root: string): Promise<void> {
  let points: HistoryPoint[] = [];
  try {
    const reply = await apiCall<unknown>('/api/history?root=' + encodeURIComponent(root));
    if (Array.isArray(reply)) points = reply as HistoryPoint[];
  } catch {
    // The chart is a nicety: without the history it is simply not drawn.
  }
  changes.historyRoot = root;
  changes.history = points;
}
