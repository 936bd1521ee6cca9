// The user interface's copy of the disk tree and what a finished clean does
// to it. Tree nodes are never changed in place: the store holds them as plain
// (unproxied) values so that laying out thousands of them stays cheap, and a
// change makes new nodes along the changed path. Walks are loops, not
// recursion, so a deep tree cannot exhaust the stack.

import type { TreeNode } from '../api/types';

/** An entry that stands for loose files or lumped space: never zoomed, queued or cut. */
export function isAggregate(n: TreeNode): boolean {
  return !!n.files || !!n.aggregate;
}

/** True when `path` lies strictly below the folder `dir`. Below "/" lies every other absolute path. */
export function liesBelow(path: string, dir: string): boolean {
  if (dir === '/') return path.startsWith('/') && path !== '/';
  return path.startsWith(dir + '/');
}

export interface TreeView {
  tree: TreeNode | null;
  zoom: TreeNode[];
}

/**
 * Takes a cleaned path out of the tree. Every folder on the way down shrinks
 * by `freed` (never below 0); aggregate entries are not touched. When a child
 * with exactly this path is found it is removed, and the zoom stack is cut
 * before its first entry that is the path or lies below it, keeping at least
 * the root. A path outside the tree changes nothing. Zoom entries on the
 * changed path are replaced by their new nodes; the inputs are not modified.
 */
export function dropFromTree(view: TreeView, path: string, freed: number): TreeView {
  const { tree, zoom } = view;
  if (!tree || !liesBelow(path, tree.path)) return view;
  const bytes = Math.max(0, freed || 0);

  // Walk down, remembering the nodes passed and which child led on.
  const chain: TreeNode[] = [];
  const via: number[] = [];
  let node: TreeNode = tree;
  let removed = -1;
  for (;;) {
    chain.push(node);
    const kids = node.children;
    if (!kids || kids.length === 0) break;
    const hit = kids.findIndex((c) => !isAggregate(c) && c.path === path);
    if (hit >= 0) {
      removed = hit;
      break;
    }
    const next = kids.findIndex((c) => !isAggregate(c) && liesBelow(path, c.path));
    if (next < 0) break;
    via.push(next);
    node = kids[next];
  }

  // Rebuild bottom-up: each passed node is copied with its smaller size.
  const swapped = new Map<TreeNode, TreeNode>();
  let below: TreeNode | null = null;
  for (let d = chain.length - 1; d >= 0; d--) {
    const old = chain[d];
    const copy: TreeNode = { ...old, size: Math.max(0, old.size - bytes) };
    if (below) {
      copy.children = old.children!.slice();
      copy.children[via[d]] = below;
    } else if (removed >= 0) {
      copy.children = old.children!.filter((_, i) => i !== removed);
    }
    swapped.set(old, copy);
    below = copy;
  }

  let nextZoom = zoom.map((z) => swapped.get(z) ?? z);
  if (removed >= 0) {
    const i = nextZoom.findIndex((z) => z.path === path || liesBelow(z.path, path));
    if (i >= 0) nextZoom = nextZoom.slice(0, Math.max(1, i));
  }
  return { tree: below, zoom: nextZoom };
}
