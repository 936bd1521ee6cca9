// The page's state of the growth views: whether the disk map is coloured by
// change, and the size history of the scanned root for its chart. One
// instance, `changes`; its fields are read through getters and changed
// through its methods, as the store's are.

import { getHistory, type HistoryPoint } from '../api/tree';

class Changes {
  #on = $state(false);
  #historyRoot = $state('');
  #history = $state.raw<HistoryPoint[]>([]);

  /** The disk map shows growth since the baseline instead of folder colours. */
  get on(): boolean {
    return this.#on;
  }
  /** The root the history belongs to. */
  get historyRoot(): string {
    return this.#historyRoot;
  }
  /** The root's last scans, oldest first. */
  get history(): HistoryPoint[] {
    return this.#history;
  }

  show(on: boolean): void {
    this.#on = on;
  }

  /** Fetches the size history of root; a failure leaves an empty history. */
  async fetchHistory(root: string): Promise<void> {
    let points: HistoryPoint[] = [];
    try {
      points = await getHistory(root);
    } catch {
      // The chart is a nicety: without the history it is simply not drawn.
    }
    this.#historyRoot = root;
    this.#history = points;
  }
}

export const changes = new Changes();
