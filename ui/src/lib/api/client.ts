// The transport of the local API, and the only place that calls fetch. The
// sibling files hold one typed function per endpoint with its reply types
// (status.ts, tree.ts, cleanup.ts, clean.ts, app.ts); nothing outside api/
// names an endpoint. A new endpoint gets its function there.
//
// apiCall: every request is same-origin under /api/. Contract:
// - method: the given one, else POST when a body is given, else GET;
// - a body goes out as JSON text with Content-Type application/json;
// - a reply that is not JSON reads as an empty record;
// - a status outside 200-299 throws an Error whose message is the reply's
//   `error` text, else the HTTP status text (or "HTTP <code>" where the
//   transport gives no status text, so that a toast is never blank);
// - a failed connection rethrows the fetch error itself.

export interface CallOptions {
  method?: string;
  body?: unknown;
}

export async function apiCall<T = Record<string, unknown>>(
  path: string,
  opts: CallOptions = {},
): Promise<T> {
  const hasBody = opts.body !== undefined;
  const init: RequestInit = { method: opts.method ?? (hasBody ? 'POST' : 'GET') };
  if (hasBody) {
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(opts.body);
  }
  const res = await fetch(path, init);
  let data: unknown = {};
  try {
    data = await res.json();
  } catch {
    data = {};
  }
  if (data === null || typeof data !== 'object') data = {};
  if (!res.ok) {
    const err = (data as { error?: unknown }).error;
    if (typeof err === 'string' && err !== '') throw new Error(err);
    throw new Error(res.statusText || `HTTP ${res.status}`);
  }
  return data as T;
}

/**
 * A GET whose reply is plain text. A status outside 200-299 throws an Error
 * with the HTTP status text (or "HTTP <code>"); a failed connection rethrows.
 */
export async function apiText(path: string): Promise<string> {
  const res = await fetch(path);
  if (!res.ok) throw new Error(res.statusText || `HTTP ${res.status}`);
  return res.text();
}

/** The message of anything thrown, for toasts. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return String(e);
}
