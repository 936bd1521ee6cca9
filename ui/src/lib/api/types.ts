// Reply records of the local API, as the service sends them. Optional keys are
// the ones the service leaves out when empty, zero or false.

export type PhaseState = 'idle' | 'running' | 'done' | 'error';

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
  /** What a mark from the disk map may never be: folders under the home folder by name, media libraries by ending. */
  protected?: ProtectedPlaces;
}

export interface ProtectedPlaces {
  names: string[] | null;
  endings: string[] | null;
}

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

export interface Item {
  id?: string;
  path: string;
  project?: string;
  label?: string;
  kind?: string;
  note?: string;
  risk?: 'safe' | 'mind' | 'review';
  version?: string;
  size: number;
  lastActive?: number;
  activitySource?: string;
  mtime?: number;
  current?: boolean;
  paths?: string[];
  action?: 'tool' | 'review';
  tool?: string;
  guard?: string;
  busy?: boolean;
  extra?: number;
  trashOnly?: boolean;
  /** Size in the baseline scan's report when this path was a finding then, else null. */
  prev?: number | null;
}

export interface Group {
  key: string;
  title: string;
  sub: string;
  items: Item[] | null;
}

/** GET /api/cleanup, as sent: lists that received nothing are null or missing. */
export interface CleanupReply {
  nodeModules?: Item[] | null;
  artifacts?: Item[] | null;
  caches?: Item[] | null;
  nodeVersions?: Item[] | null;
  bigFiles?: Item[] | null;
  info?: Item[] | null;
  groups?: Group[] | null;
  trashSize?: number;
  devRoots?: string[] | null;
  diskTotal?: number;
  diskFree?: number;
}

export interface NormalGroup extends Group {
  items: Item[];
}

/** The cleanup report after normaliseCleanup: every list is present. */
export interface Cleanup {
  nodeModules: Item[];
  artifacts: Item[];
  caches: Item[];
  nodeVersions: Item[];
  bigFiles: Item[];
  info: Item[];
  groups: NormalGroup[];
  trashSize: number;
  devRoots?: string[] | null;
  diskTotal?: number;
  diskFree?: number;
}

/** POST /api/mark */
export interface MarkReply {
  id: string;
  size: number;
}

/** GET /api/trash-size */
export interface TrashSizeReply {
  size: number;
  fda: boolean;
}

/** GET /api/config (settings drawer). */
export interface ConfigReply {
  scanRoots: string[] | null;
  devRoots: string[] | null;
  home?: string;
  suggested?: string[] | null;
  volumes?: string[] | null;
  configPath?: string;
  [key: string]: unknown;
}

/** A process that holds files deleted but still open. */
export interface SpaceHolder {
  pid: number;
  name: string;
  bytes: number;
}

/** One part of the used space; `holders` only on "deletedOpen". */
export interface SpacePart {
  key: 'scanned' | 'trash' | 'deletedOpen' | 'elsewhere' | string;
  label: string;
  bytes: number;
  holders?: SpaceHolder[];
}

/** GET /api/space: the parts' bytes add up to `used`. */
export interface SpaceReply {
  mount: string;
  total: number;
  used: number;
  free: number;
  reserved: number;
  parts: SpacePart[];
}
