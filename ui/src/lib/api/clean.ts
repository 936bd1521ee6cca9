// Taking things away: marking a folder from the disk map as a candidate,
// starting a clean of candidates by id, collecting its outcome, emptying the
// Trash and showing a candidate in the file manager. Every function rejects
// as `apiCall` does, with the service's refusal text.

import { apiCall } from './client';

/** POST /api/mark */
export interface MarkReply {
  id: string;
  size: number;
}

export type CleanMode = 'trash' | 'rm';

/** What became of one candidate of a clean. */
export interface CleanOutcome {
  id: string;
  path?: string;
  ok: boolean;
  freed?: number;
  mode?: string;
  error?: string;
}

/** GET /api/clean-result */
export interface CleanResultReply {
  results: CleanOutcome[] | null;
  freed: number;
}

/** What the service needs to mark a folder: its path and, for a name that is not UTF-8, its exact bytes. */
export interface MarkRequest {
  path: string;
  rawPath?: string;
}

export function postMark(req: MarkRequest): Promise<MarkReply> {
  return apiCall<MarkReply>('/api/mark', { body: req });
}

/** Starts a clean job of the candidates, in the given order; the status shows it running. */
export async function postClean(ids: string[], mode: CleanMode): Promise<void> {
  await apiCall('/api/clean', { body: { ids, mode } });
}

export function getCleanResult(): Promise<CleanResultReply> {
  return apiCall<CleanResultReply>('/api/clean-result');
}

export async function postEmptyTrash(): Promise<void> {
  await apiCall('/api/empty-trash', { body: {} });
}

/** Shows the candidate `id` in the file manager. */
export async function postReveal(id: string): Promise<void> {
  await apiCall('/api/reveal', { body: { id } });
}
