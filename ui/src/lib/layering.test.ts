// The shape of the source tree: the modules import one way (no cycle), and
// only api/ talks to the service (no fetch, no endpoint literal elsewhere).

import { describe, expect, it } from 'vitest';

/** Every source file's text, keyed by its path from the project ("/src/..."). */
const texts = import.meta.glob<string>('/src/**/*.{ts,svelte}', {
  query: '?raw',
  import: 'default',
  eager: true,
});

const isTest = (f: string) => /\.(test|bench)(\.svelte)?\.ts$/.test(f) || f.includes('/testing/');
const product = Object.keys(texts)
  .filter((f) => !isTest(f))
  .sort();

/** `rel` ("./x", "../y/z") taken from the folder of `file`. */
function resolve(file: string, rel: string): string {
  const parts = file.split('/').slice(0, -1);
  for (const seg of rel.split('/')) {
    if (seg === '..') parts.pop();
    else if (seg !== '.') parts.push(seg);
  }
  return parts.join('/');
}

/** The product files `file` imports at run time (type-only imports left out). */
function importsOf(file: string): string[] {
  const text = texts[file];
  const out: string[] = [];
  for (const m of text.matchAll(/^\s*import\s+(type\s+)?[^'";]*?from\s+'(\.[^']+)'/gm)) {
    if (m[1]) continue;
    const base = resolve(file, m[2]);
    const hit = [base, base + '.ts', base + '.svelte'].find((p) => product.includes(p));
    if (hit) out.push(hit);
  }
  return out;
}

describe('the source tree', () => {
  it('has no import cycle', () => {
    const graph = new Map(product.map((f) => [f, importsOf(f)]));
    const cycles: string[] = [];
    // Depth-first with an explicit stack; `onPath` holds the files on the current path.
    const done = new Set<string>();
    for (const start of product) {
      if (done.has(start)) continue;
      const stack: { file: string; next: number }[] = [{ file: start, next: 0 }];
      const onPath = [start];
      while (stack.length) {
        const top = stack[stack.length - 1];
        const deps = graph.get(top.file)!;
        if (top.next === deps.length) {
          done.add(top.file);
          stack.pop();
          onPath.pop();
          continue;
        }
        const dep = deps[top.next++];
        const at = onPath.indexOf(dep);
        if (at >= 0) {
          cycles.push([...onPath.slice(at), dep].join(' → '));
        } else if (!done.has(dep)) {
          stack.push({ file: dep, next: 0 });
          onPath.push(dep);
        }
      }
    }
    expect(cycles).toEqual([]);
  });

  it('leaves every request to api/', () => {
    const talkers = product
      .filter((f) => !f.includes('/lib/api/'))
      .filter((f) => /\bfetch\(|['"`]\/api\//.test(texts[f]));
    expect(talkers).toEqual([]);
  });
});
