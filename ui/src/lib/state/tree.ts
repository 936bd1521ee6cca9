// The user interface's copy of the disk tree and what a finished clean does
// to it. Tree nodes are never changed in place: the store holds them as plain
// (unproxied) values so that laying out thousands of them stays cheap, and a
// change makes new nodes along the changed path. Walks are loops, not
// recursion, so a deep tree cannot exhaust the stack.

import type { TreeNode } from '../api/tree';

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
 * Children in the order the scan gives them: folders largest first (equal
 * sizes keep their order), then the aggregate entries in theirs.
 */
export function sortChildren(kids: TreeNode[]): TreeNode[] {
  const folders = kids.filter((c) => !isAggregate(c)).sort((a, b) => b.size - a.size);
  return folders.concat(kids.filter(isAggregate));
}

/**
 * Copies the nodes from the root down towards `path` with their sizes changed
 * by `delta` (never below 0) and their children re-sorted. The walk stops at
 * the parent of the node with exactly this path, or with `into` at that node
 * itself, or else at the deepest node on the way. `atEnd` gives the children
 * of the last copy (`hit`: the index among them of the node with exactly this
 * path, or -1). Zoom entries on the way are replaced by their copies; the
 * inputs are not modified.
 */
function alongPath(
  view: TreeView,
  path: string,
  delta: number,
  into: boolean,
  atEnd: (kids: TreeNode[], hit: number, last: TreeNode) => TreeNode[],
): TreeView {
  // Walk down, remembering the nodes passed and which child led on.
  const chain: TreeNode[] = [];
  const via: number[] = [];
  let node: TreeNode = view.tree!;
  let hit = -1;
  for (;;) {
    chain.push(node);
    if (node.path === path) break;
    const kids = node.children ?? [];
    hit = kids.findIndex((c) => !isAggregate(c) && c.path === path);
    if (hit >= 0 && !into) break;
    const next = hit >= 0 ? hit : kids.findIndex((c) => !isAggregate(c) && liesBelow(path, c.path));
    hit = -1;
    if (next < 0) break;
    via.push(next);
    node = kids[next];
  }

  // Rebuild bottom-up: each passed node is copied with its new size.
  const swapped = new Map<TreeNode, TreeNode>();
  let below: TreeNode | null = null;
  for (let d = chain.length - 1; d >= 0; d--) {
    const old = chain[d];
    const copy: TreeNode = { ...old, size: Math.max(0, old.size + delta) };
    let kids: TreeNode[] | undefined;
    if (below) {
      kids = old.children!.slice();
      kids[via[d]] = below;
    } else {
      kids = atEnd(old.children ?? [], hit, copy);
    }
    if (kids.length || old.children) copy.children = sortChildren(kids);
    swapped.set(old, copy);
    below = copy;
  }
  return { tree: below, zoom: view.zoom.map((z) => swapped.get(z) ?? z) };
}

/**
 * Takes a cleaned path out of the tree. Every folder on the way down shrinks
 * by `freed` (never below 0) and has its children re-sorted; aggregate
 * entries are not touched. When a child with exactly this path is found it is
 * removed, and the zoom stack is cut before its first entry that is the path
 * or lies below it, keeping at least the root. A path outside the tree
 * changes nothing. The inputs are not modified.
 */
export function dropFromTree(view: TreeView, path: string, freed: number): TreeView {
  if (!view.tree || !liesBelow(path, view.tree.path)) return view;
  let removed = false;
  const out = alongPath(view, path, -Math.max(0, freed || 0), false, (kids, hit) => {
    removed = hit >= 0;
    return removed ? kids.filter((_, i) => i !== hit) : kids;
  });
  let zoom = out.zoom;
  if (removed) {
    const i = zoom.findIndex((z) => z.path === path || liesBelow(z.path, path));
    if (i >= 0) zoom = zoom.slice(0, Math.max(1, i));
  }
  return { tree: out.tree, zoom };
}

/**
 * Adds bytes that moved into the folder at `path` (the Trash): it and every
 * folder above it grow, and their children are re-sorted. Folders the tree
 * does not show (too small, or not there at the scan) appear as new entries
 * below the deepest folder shown on the way. A path outside the tree changes
 * nothing.
 * The inputs are not modified.
 */
export function addToTree(view: TreeView, path: string, bytes: number): TreeView {
  const b = Math.max(0, bytes || 0);
  const { tree } = view;
  if (!tree || b === 0 || (path !== tree.path && !liesBelow(path, tree.path))) return view;
  return alongPath(view, path, b, true, (kids, _, last) => {
    if (last.path === path) return kids;
    // The folders between the deepest one shown and path appear as a chain of
    // new entries (the desktop Trash lies deep: ~/.local/share/Trash/files).
    const base = last.path.endsWith('/') ? last.path : last.path + '/';
    const parts = path.slice(base.length).split('/');
    let node: TreeNode | null = null;
    for (let i = parts.length - 1; i >= 0; i--) {
      const at: TreeNode = {
        name: parts[i],
        path: base + parts.slice(0, i + 1).join('/'),
        size: b,
      };
      if (node) at.children = [node];
      node = at;
    }
    return node ? kids.concat(node) : kids;
  });
}
