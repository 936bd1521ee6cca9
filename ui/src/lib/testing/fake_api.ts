// A stand-in for the service in unit tests: replaces global fetch with a
// router of canned replies and records every request made.

import { vi } from 'vitest';
import type { StatusReply } from '../api/status';

export interface Reply {
  status?: number;
  json?: unknown;
  text?: string;
}

export type Handler = (body: unknown) => Reply | Promise<Reply>;

export interface Call {
  method: string;
  path: string;
  body: unknown;
}

export class FakeApi {
  calls: Call[] = [];
  private routes = new Map<string, Handler | Reply[]>();

  /** Answers `METHOD /path` with a handler, or with replies in turn (the last one repeats). */
  on(route: string, h: Handler | Reply | Reply[]): this {
    this.routes.set(route, typeof h === 'function' ? h : Array.isArray(h) ? [...h] : [h]);
    return this;
  }

  /** Forgets every route and every recorded request. */
  reset(): this {
    this.calls = [];
    this.routes.clear();
    return this;
  }

  count(route: string): number {
    return this.calls.filter((c) => `${c.method} ${c.path}` === route).length;
  }

  install(): void {
    vi.stubGlobal('fetch', async (path: string, init: RequestInit = {}) => {
      const method = init.method ?? 'GET';
      const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
      this.calls.push({ method, path, body });
      const r = this.routes.get(`${method} ${path}`);
      if (!r) throw new TypeError('Failed to fetch');
      const reply = typeof r === 'function' ? await r(body) : r.length > 1 ? r.shift()! : r[0];
      const status = reply.status ?? 200;
      const text = reply.text ?? JSON.stringify(reply.json ?? {});
      return new Response(text, { status, statusText: status === 200 ? 'OK' : 'Bad' });
    });
  }
}

export function status(over: Partial<StatusReply> = {}): StatusReply {
  return {
    status: 'idle',
    root: '',
    dirs: 0,
    files: 0,
    bytes: 0,
    skipped: 0,
    currentPath: '',
    elapsed: 0,
    tops: [],
    expectedBytes: 0,
    expectedDirs: 0,
    cleanTotal: 0,
    cleanDone: 0,
    cleanCurrent: '',
    phases: { tree: 'idle', cleanup: 'idle' },
    home: '/Users/ann',
    scanRoots: ['/Users/ann'],
    devRoots: null,
    hasTree: false,
    hasCleanup: false,
    welcomed: true,
    fda: true,
    version: 'v0.1.5',
    latest: '',
    panicReport: '',
    cleaning: { active: false, done: 0, total: 0, current: '', freed: 0 },
    scannedAt: -62135596800,
    restored: false,
    ...over,
  };
}
