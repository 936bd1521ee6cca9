// The program around the scans: its settings (GET and PUT /api/config), the
// doors it opens for the user (privacy settings, the download page), quitting
// and the crash report. Every function rejects as `apiCall` does.

import { apiCall, apiText } from './client';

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

/** PUT /api/config: the lists as the service kept them, and the entries it refused. */
export interface PutConfigReply {
  ok: boolean;
  scanRoots: string[] | null;
  devRoots: string[] | null;
  rejected: string[] | null;
}

export function getConfig(): Promise<ConfigReply> {
  return apiCall<ConfigReply>('/api/config');
}

export function putConfig(scanRoots: string[], devRoots: string[]): Promise<PutConfigReply> {
  return apiCall<PutConfigReply>('/api/config', {
    method: 'PUT',
    body: { scanRoots, devRoots },
  });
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
