import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The executable embeds dist/ and serves it at "/", so asset URLs are absolute
// under /assets/. In development the API is proxied to a running NUVRA
// started with -dev-server (default port 1313).
export default defineConfig(({ mode }) => ({
  plugins: [svelte()],
  // Tests load Svelte's browser build, as the page does: under Node's default
  // conditions `svelte` resolves to the server build, whose effects never run
  // and whose flushSync does nothing.
  resolve: mode === 'test' ? { conditions: ['browser'] } : undefined,
  base: '/',
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // One script and one stylesheet; fonts and the sticker stay separate files.
    cssCodeSplit: false,
    assetsInlineLimit: 0,
  },
  server: {
    proxy: { '/api': 'http://127.0.0.1:1313' },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.ts', 'src/**/*.test.svelte.ts'],
  },
}));
