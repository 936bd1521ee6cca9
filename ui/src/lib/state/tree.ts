// Folding a finished clean back into the user interface's copy of the disk
// tree. The walk is a loop, not recursion, so a deep tree cannot exhaust the
// stack.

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

/**
 * Removes a cleaned path from the tree and shrinks every folder on the way
 * down by `freed` (never below 0); aggregate entries are not touched. Returns
 * the zoom stack to show afterwards: cut before the first entry that is the
 * removed path or lies below it, keeping at least the root. A path outside the
 * tree changes nothing.
 */
export function dropFromTree(
  tree: TreeNode | null,
  zoom: TreeNode[],
  path: string,
  freed: number,
): TreeNode[] {
  if (!tree || !liesBelow(path, tree.path)) return zoom;
  const bytes = Math.max(0, freed || 0);
  let node: TreeNode = tree;
  let removed = false;
  for (;;) {
    node.size = Math.max(0, node.size - bytes);
    const kids = node.children;
    if (!kids || kids.length === 0) break;
    const hit = kids.findIndex((c) => !isAggregate(c) && c.path === path);
    if (hit >= 0) {
      kids.splice(hit, 1);
      removed = true;
      break;
    }
    const next = kids.find((c) => !isAggregate(c) && liesBelow(path, c.path));
    if (!next) break;
    node = next;
  }
  if (!removed) return zoom;
  const i = zoom.findIndex((z) => z.path === path || liesBelow(z.path, path));
  return i >= 0 ? zoom.slice(0, Math.max(1, i)) : zoom;
}
