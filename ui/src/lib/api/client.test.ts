import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeApi } from '../testing/fake_api';
import { apiCall } from './client';

afterEach(() => vi.unstubAllGlobals());

describe('apiCall', () => {
  it('sends GET without a body and POST with JSON when a body is given', async () => {
    const api = new FakeApi();
    api.on('GET /api/tree', { json: { name: '~' } }).on('POST /api/mark', { json: { id: 'x' } });
    api.install();
    await expect(apiCall('/api/tree')).resolves.toEqual({ name: '~' });
    await expect(apiCall('/api/mark', { body: { path: '/p' } })).resolves.toEqual({ id: 'x' });
    expect(api.calls).toEqual([
      { method: 'GET', path: '/api/tree', body: undefined },
      { method: 'POST', path: '/api/mark', body: { path: '/p' } },
    ]);
  });

  it('keeps an explicit method and marks the body as JSON', async () => {
    const seen: RequestInit[] = [];
    vi.stubGlobal('fetch', async (_p: string, init: RequestInit) => {
      seen.push(init);
      return new Response('{}');
    });
    await apiCall('/api/config', { method: 'PUT', body: { scanRoots: [] } });
    expect(seen[0].method).toBe('PUT');
    expect(seen[0].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(seen[0].body).toBe('{"scanRoots":[]}');
  });

  it("throws the reply's error text, else the status text", async () => {
    const api = new FakeApi();
    api
      .on('POST /api/clean', { status: 409, json: { error: 'already cleaning — let her finish' } })
      .on('GET /api/tree', { status: 404, text: 'not json' });
    api.install();
    await expect(apiCall('/api/clean', { body: {} })).rejects.toThrow(
      'already cleaning — let her finish',
    );
    await expect(apiCall('/api/tree')).rejects.toThrow('Bad');
  });

  it('reads a reply that is not JSON as an empty record', async () => {
    new FakeApi().on('POST /api/quit', { text: '' }).install();
    await expect(apiCall('/api/quit', { body: {} })).resolves.toEqual({});
  });

  it('rethrows a failed connection', async () => {
    new FakeApi().install();
    await expect(apiCall('/api/status')).rejects.toBeInstanceOf(TypeError);
  });
});
