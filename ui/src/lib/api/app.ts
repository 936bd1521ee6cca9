// The program around the scans: its settings (GET and PUT /api/config), the
// doors it opens for the user (privacy settings, the download page), quitting
// and the crash report. Every function rejects as `apiCall` does.

import { apiCall, apiText } from './client';

/** A root under which a pattern kept folders out of the last scan. */
export interface ExcludeHit {
  root: string;
  folders: number;
}

/**
 * What each pattern kept out of the last scan: pattern → its roots in the
 * settings' order, [] when it kept nothing out. Null before any scan and for
 * a scan restored at start; a pattern added since has no key.
 */
export type ExcludeHits = Record<string, ExcludeHit[]>;

/** GET /api/config (settings drawer). */
export interface ConfigReply {
  scanRoots: string[] | null;
  devRoots: string[] | null;
  home?: string;
  suggested?: string[] | null;
  volumes?: string[] | null;
  configPath?: string;
  /** Exclusion patterns in gitignore syntax, relative to every scan and dev root. */
  exclude?: string[] | null;
  excludeHits?: ExcludeHits | null;
  [key: string]: unknown;
}

/** A pattern PUT /api/config refused, with the reason. */
export interface RejectedPattern {
  pattern: string;
  reason: string;
}

/** PUT /api/config: the lists as the service kept them, and the entries it refused. */
export interface PutConfigReply {
  ok: boolean;
  scanRoots: string[] | null;
  devRoots: string[] | null;
  /** Folders that are not folders, and patterns that do not parse. */
  rejected: (string | RejectedPattern)[] | null;
  exclude?: string[] | null;
  excludeHits?: ExcludeHits | null;
}

export function getConfig(): Promise<ConfigReply> {
  return apiCall<ConfigReply>('/api/config');
}

export function putConfig(
  scanRoots: string[],
  devRoots: string[],
  exclude?: string[],
): Promise<PutConfigReply> {
  return apiCall<PutConfigReply>('/api/config', {
    method: 'PUT',
    body: exclude === undefined ? { scanRoots, devRoots } : { scanRoots, devRoots, exclude },
  });
}

/** GET /api/kept: the folders holding a keep mark that the service knows of. */
export async function getKept(): Promise<string[]> {
  const r = await apiCall<{ kept: string[] | null }>('/api/kept');
  return r.kept ?? [];
}

/** POST /api/keep or /api/unkeep: puts or takes away the keep mark of a folder. */
export async function postKeep(path: string, keep: boolean): Promise<void> {
  await apiCall(keep ? '/api/keep' : '/api/unkeep', { body: { path } });
}

export async function postOpenPrivacy(): Promise<void> {
  await apiCall('/api/open-privacy', { body: {} });
}

export async function postOpenDownload(): Promise<void> {
  await apiCall('/api/open-download', { body: {} });
}

export async function postQuit(): Promise<void> {
  await apiCall('/api/quit', { body: {} });
}

/** The last crash report as plain text. */
export function getPanicReport(): Promise<string> {
  return apiText('/api/panic-report');
}
