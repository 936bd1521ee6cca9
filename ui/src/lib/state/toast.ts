// The single toast. A new toast replaces the one on screen and restarts the
// hide timer, so a late timer of an earlier toast never hides a newer one.

import { store, type ToastKind } from './store.svelte';

let hideTimer: ReturnType<typeof setTimeout> | undefined;

export function showToast(text: string, ms = 4000, kind: ToastKind = 'info'): void {
  store.setToast(text, kind);
  if (hideTimer !== undefined) clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    hideTimer = undefined;
    store.hideToast();
  }, ms);
}

export function toastOk(text: string, ms = 4000): void {
  showToast(text, ms, 'ok');
}

export function toastErr(text: string, ms = 5000): void {
  showToast(text, ms, 'err');
}
