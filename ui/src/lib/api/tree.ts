// The disk map: GET /api/tree, the last scan's folder tree, and GET
// /api/history, the scanned root's size over its last scans. Both reject as
// `apiCall` does.

import { apiCall } from './client';

/** One entry of GET /api/tree. `files` and `aggregate` mark synthetic entries. */
export interface TreeNode {
  name: string;
  path: string;
  /** The exact bytes of `path`, percent-encoded, when it is not valid UTF-8. */
  rawPath?: string;
  size: number;
  children?: TreeNode[];
  files?: boolean;
  aggregate?: boolean;
  /** Left out of the walk by an exclusion pattern: size 0, no children. */
  excluded?: boolean;
  /** Holds a keep mark: measured, but never offered or cleaned. */
  kept?: boolean;
  /** Bytes in the baseline scan of this root; null when the path was not in it. */
  prev?: number | null;
  /** Root only: when the baseline scan finished (Unix seconds), or null without one. */
  baselineAt?: number | null;
}

/** One entry of GET /api/history, oldest first. */
export interface HistoryPoint {
  scannedAt: number;
  bytes: number;
  dirs: number;
}

export function getTree(): Promise<TreeNode> {
  return apiCall<TreeNode>('/api/tree');
}

/** The size history of `root`; a reply that is not a list reads as no history. */
export async function getHistory(root: string): Promise<HistoryPoint[]> {
  const reply = await apiCall<unknown>('/api/history?root=' + encodeURIComponent(root));
  return Array.isArray(reply) ? (reply as HistoryPoint[]) : [];
}
