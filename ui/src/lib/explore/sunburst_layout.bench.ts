// Layout of a pruned whole-disk tree of about 2,000 folders. The chart must lay
// it out well inside a frame (target: under 4 ms per layout).
import { bench, describe } from 'vitest';
import type { TreeNode } from '../api/tree';
import { formatBytes } from '../format/format';
import { layout } from './sunburst_layout';

/** Deterministic pseudo-random numbers, so every run measures the same tree. */
function rng(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function wholeDisk(): { root: TreeNode; count: number } {
  const rand = rng(7);
  let count = 0;
  const fanout = [10, 5, 4, 3, 2, 2];
  function make(path: string, depth: number): TreeNode {
    count++;
    const n: TreeNode = { name: path.slice(path.lastIndexOf('/') + 1) || '/', path, size: 0 };
    const k = depth < fanout.length ? fanout[depth] : 0;
    if (k === 0 || (depth > 1 && rand() < 0.25)) {
      n.size = Math.floor(2 ** (10 + rand() * 24));
      return n;
    }
    n.children = [];
    for (let i = 0; i < k; i++) n.children.push(make(`${path}/d${depth}-${i}`, depth + 1));
    // Sizes skew heavily, as on a real disk: a few folders hold most of the space.
    n.children.sort((a, b) => b.size - a.size);
    n.children.push({ name: 'Files', path, size: Math.floor(rand() * 2 ** 28), files: true });
    n.size = n.children.reduce((t, c) => t + c.size, 0);
    return n;
  }
  const root = make('', 0);
  root.name = 'This Mac';
  root.path = '/';
  return { root, count };
}

const { root, count } = wholeDisk();

describe(`chart layout of a whole-disk tree (${count} folders)`, () => {
  bench('6 rings, wide', () => {
    layout(root, 6, true, formatBytes);
  });
  bench('5 rings, narrow', () => {
    layout(root, 5, false, formatBytes);
  });
});
