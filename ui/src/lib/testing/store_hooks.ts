// Per-test set-up of the store shared by the state tests. Each function registers
// vitest hooks, so call it once at the top of a test file.

import { afterEach, beforeEach, vi } from 'vitest';
import { resetForTest, store } from '../state/store.svelte';
import { FakeApi } from './fake_api';

/**
 * Each test starts with an empty store whose home folder is `home`; after it, fetch and
 * timers are the real ones again (for tests that stub or fake them).
 */
export function useStoreAtHome(home: string): void {
  beforeEach(() => {
    resetForTest();
    store.setHome(home);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.useRealTimers();
  });
}

/**
 * Each test starts on fake timers with an empty store and local storage, and with the
 * returned FakeApi answering fetch, emptied of the previous test's routes and requests;
 * after it, fetch and timers are the real ones again.
 */
export function useFakeService(): FakeApi {
  const api = new FakeApi();
  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    resetForTest();
    api.reset().install();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
  return api;
}
