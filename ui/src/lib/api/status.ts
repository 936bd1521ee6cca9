// The scan and its progress: GET /api/status, which the status loop polls,
// and the two requests that start a scan. Optional keys are the ones the
// service leaves out when empty, zero or false. Every function rejects as
// `apiCall` does (the service's error text, else the HTTP status text).

import { apiCall } from './client';

export type PhaseState = 'idle' | 'running' | 'done' | 'error';

/** The system the service runs on. */
export type Platform = 'linux' | 'macos';

export interface TopStatus {
  name: string;
  path: string;
  size: number;
  state: 'pending' | 'running' | 'denied' | 'done';
}

export interface CleaningStatus {
  active: boolean;
  done: number;
  total: number;
  current: string;
  freed: number;
}

export interface ProtectedPlaces {
  names: string[] | null;
  endings: string[] | null;
}

/** GET /api/status */
export interface StatusReply {
  status: 'idle' | 'scanning' | 'done' | 'error';
  root: string;
  dirs: number;
  files: number;
  bytes: number;
  skipped: number;
  currentPath: string;
  elapsed: number;
  tops: TopStatus[];
  expectedBytes: number;
  expectedDirs: number;
  cleanTotal: number;
  cleanDone: number;
  cleanCurrent: string;
  phases: Record<string, PhaseState>;
  home: string;
  /** Where things moved to the Trash from the home folder's volume land. */
  trashDir?: string;
  scanRoots: string[];
  devRoots: string[] | null;
  hasTree: boolean;
  hasCleanup: boolean;
  welcomed: boolean;
  fda: boolean;
  version: string;
  latest: string;
  panicReport: string;
  cleaning: CleaningStatus;
  scannedAt: number;
  restored: boolean;
  /** Absent from services that predate it. */
  platform?: Platform;
  /** What a mark from the disk map may never be: folders under the home folder by name, media libraries by ending. */
  protected?: ProtectedPlaces;
}

export function getStatus(): Promise<StatusReply> {
  return apiCall<StatusReply>('/api/status');
}

/** POST /api/scan: starts a scan of `root`; refused while one runs. */
export async function postScan(root: string): Promise<void> {
  await apiCall('/api/scan', { body: { root } });
}

/** POST /api/welcome: saves that the first-run screen was accepted. */
export async function postWelcome(): Promise<void> {
  await apiCall('/api/welcome', { body: {} });
}
