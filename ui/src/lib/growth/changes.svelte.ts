// The page's state of the growth views: whether the disk map is coloured by
// change, and the size history of the scanned root for its chart.

import { getHistory, type HistoryPoint } from '../api/tree';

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
    points = await getHistory(root);
  } catch {
    // The chart is a nicety: without the history it is simply not drawn.
  }
  changes.historyRoot = root;
  changes.history = points;
}
