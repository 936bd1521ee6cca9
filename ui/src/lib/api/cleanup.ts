// The cleanup report and the figures around it: GET /api/cleanup (what can
// go), GET /api/trash-size and GET /api/space (where the used space went).
// Optional keys are the ones the service leaves out when empty, zero or
// false. Every function rejects as `apiCall` does.

import { apiCall } from './client';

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
  /** Trash folders that may not be read, so not counted; missing when none. */
  trashUnreadable?: string[];
  devRoots?: string[] | null;
  diskTotal?: number;
  diskFree?: number;
}

export interface NormalGroup extends Group {
  items: Item[];
}

/** The cleanup report after normaliseCleanup (state/cleanup.ts): every list is present. */
export interface Cleanup {
  nodeModules: Item[];
  artifacts: Item[];
  caches: Item[];
  nodeVersions: Item[];
  bigFiles: Item[];
  info: Item[];
  groups: NormalGroup[];
  trashSize: number;
  trashUnreadable?: string[];
  devRoots?: string[] | null;
  diskTotal?: number;
  diskFree?: number;
}

/** GET /api/trash-size */
export interface TrashSizeReply {
  size: number;
  fda: boolean;
  /** Trash folders that may not be read, so not counted. */
  unreadable?: string[];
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

export function getCleanup(): Promise<CleanupReply> {
  return apiCall<CleanupReply>('/api/cleanup');
}

/** A reply that is not JSON reads as `{}`: check the fields before use. */
export function getTrashSize(): Promise<Partial<TrashSizeReply>> {
  return apiCall<Partial<TrashSizeReply>>('/api/trash-size');
}

export function getSpace(): Promise<SpaceReply> {
  return apiCall<SpaceReply>('/api/space');
}
