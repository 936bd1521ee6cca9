import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../api/tree';
import { addToTree, dropFromTree, liesBelow, type TreeView } from './tree';

// ~ (100)
// ├─ dev (60)
// │  ├─ app (40)
// │  │  └─ node_modules (30)
// │  ├─ Files (5, loose files of dev)
// │  └─ lib (15)
// ├─ Other (25, aggregate)
// └─ big.iso (15)
function fixture(): TreeView {
  const nm: TreeNode = { name: 'node_modules', path: '/h/dev/app/node_modules', size: 30 };
  const app: TreeNode = { name: 'app', path: '/h/dev/app', size: 40, children: [nm] };
  const files: TreeNode = { name: 'Files', path: '/h/dev', size: 5, files: true };
  const lib: TreeNode = { name: 'lib', path: '/h/dev/lib', size: 15 };
  const dev: TreeNode = { name: 'dev', path: '/h/dev', size: 60, children: [app, files, lib] };
  const other: TreeNode = { name: 'Other', path: '/h', size: 25, aggregate: true };
  const iso: TreeNode = { name: 'big.iso', path: '/h/big.iso', size: 15 };
  const tree: TreeNode = { name: '~', path: '/h', size: 100, children: [dev, other, iso] };
  return { tree, zoom: [tree, dev, app] };
}

function sizes(t: TreeNode | null): Record<string, number> {
  const out: Record<string, number> = {};
  const todo = t ? [t] : [];
  while (todo.length) {
    const n = todo.pop()!;
    out[n.name] = n.size;
    todo.push(...(n.children ?? []));
  }
  return out;
}

describe('dropFromTree', () => {
  it('removes the folder, shrinks every folder above it and leaves the old tree alone', () => {
    const before = fixture();
    const snapshot = JSON.stringify(before.tree);
    const after = dropFromTree(before, '/h/dev/app/node_modules', 30);
    expect(sizes(after.tree)).toEqual({
      '~': 70,
      dev: 30,
      app: 10,
      Files: 5,
      lib: 15,
      Other: 25,
      'big.iso': 15,
    });
    expect(JSON.stringify(before.tree)).toBe(snapshot);
    // The zoom stack follows the new nodes; nothing on it was removed.
    expect(after.zoom.map((z) => [z.name, z.size])).toEqual([
      ['~', 70],
      ['dev', 30],
      ['app', 10],
    ]);
    expect(after.zoom[0]).toBe(after.tree);
  });

  it.each([
    ['the current folder', '/h/dev/app', 40, ['~', 'dev']],
    ['a folder holding the current one', '/h/dev', 60, ['~']],
  ])('cuts the zoom stack when %s is removed', (_, path, freed, names) => {
    const after = dropFromTree(fixture(), path, freed);
    expect(after.zoom.map((z) => z.name)).toEqual(names);
    expect(after.zoom[after.zoom.length - 1].children!.some((c) => c.path === path)).toBe(false);
  });

  it('keeps the root when the stack holds only entries below the removed path', () => {
    const view = fixture();
    const dev = view.tree!.children![0];
    const after = dropFromTree({ tree: view.tree, zoom: [dev.children![0]] }, '/h/dev', 60);
    // Entries need not form a chain; the first one always stays.
    expect(after.zoom.map((z) => z.name)).toEqual(['app']);
  });

  it.each([
    ['outside the root', '/elsewhere/x', 10],
    ['the root itself', '/h', 100],
    ['a sibling with a longer name', '/hx/dev', 5],
  ])('ignores a path %s', (_, path, freed) => {
    const view = fixture();
    expect(dropFromTree(view, path, freed)).toBe(view);
  });

  it('shrinks the folders on the way to a path the pruned tree does not show, removing nothing', () => {
    const after = dropFromTree(fixture(), '/h/dev/lib/deep/cache', 10);
    expect(sizes(after.tree)).toMatchObject({ '~': 90, dev: 50, lib: 5, app: 40 });
    expect(after.zoom.map((z) => z.name)).toEqual(['~', 'dev', 'app']);
  });

  it('never takes an aggregate entry for the removed path and never goes below 0', () => {
    // "Files" carries dev's path; removing dev must take dev itself, not the entry.
    const after = dropFromTree(fixture(), '/h/dev', 1000);
    expect(after.tree!.size).toBe(0);
    expect(after.tree!.children!.map((c) => c.name)).toEqual(['big.iso', 'Other']);
    expect(sizes(after.tree).Other).toBe(25);
  });

  it('treats every absolute path as below "/"', () => {
    expect(liesBelow('/Users', '/')).toBe(true);
    expect(liesBelow('/', '/')).toBe(false);
    const root: TreeNode = {
      name: 'This Mac',
      path: '/',
      size: 10,
      children: [{ name: 'Users', path: '/Users', size: 10 }],
    };
    const after = dropFromTree({ tree: root, zoom: [root] }, '/Users', 4);
    expect(after.tree).toEqual({ name: 'This Mac', path: '/', size: 6, children: [] });
  });

  it('does nothing without a tree', () => {
    const view: TreeView = { tree: null, zoom: [] };
    expect(dropFromTree(view, '/h/x', 1)).toBe(view);
  });
});

/** Each node's children as "name size", from the root down the given path of names. */
function rows(t: TreeNode | null, ...down: string[]): string[] {
  let n = t!;
  for (const name of down) n = n.children!.find((c) => c.name === name)!;
  return (n.children ?? []).map((c) => c.name + ' ' + c.size);
}

describe('order after a clean', () => {
  it('re-sorts every folder on the way, aggregate entries last', () => {
    const after = dropFromTree(fixture(), '/h/dev/app', 50);
    expect(rows(after.tree)).toEqual(['big.iso 15', 'dev 10', 'Other 25']);
    expect(rows(after.tree, 'dev')).toEqual(['lib 15', 'Files 5']);
    // Equal sizes keep their order.
    expect(rows(dropFromTree(fixture(), '/h/dev/app', 45).tree)).toEqual([
      'dev 15',
      'big.iso 15',
      'Other 25',
    ]);
  });
});

describe('addToTree', () => {
  it.each<[string, string, number, string[], number]>([
    ['a folder the tree shows', '/h/big.iso', 50, ['big.iso 65', 'dev 60', 'Other 25'], 150],
    [
      'a new folder right under a shown one',
      '/h/.Trash',
      70,
      ['.Trash 70', 'dev 60', 'big.iso 15', 'Other 25'],
      170,
    ],
    [
      'a folder below one the tree does not show',
      '/h/gone/.Trash',
      7,
      ['dev 60', 'big.iso 15', 'gone 7', 'Other 25'],
      107,
    ],
  ])('grows %s and everything above it', (_, path, bytes, top, total) => {
    const after = addToTree(fixture(), path, bytes);
    expect(rows(after.tree)).toEqual(top);
    expect(after.tree!.size).toBe(total);
    expect(after.zoom[0]).toBe(after.tree);
  });

  it('keeps the scanned total when a clean moves bytes into the Trash inside the root', () => {
    const moved = 40;
    const after = addToTree(dropFromTree(fixture(), '/h/dev/app', moved), '/h/.Trash', moved);
    expect(after.tree!.size).toBe(100);
    expect(rows(after.tree)).toEqual(['.Trash 40', 'dev 20', 'big.iso 15', 'Other 25']);
    // The zoom stack left the removed folder and follows the new nodes.
    expect(after.zoom.map((z) => z.name + ' ' + z.size)).toEqual(['~ 100', 'dev 20']);
  });

  it.each([
    ['outside the root', '/elsewhere/.Trash', 10],
    ['nothing moved', '/h/.Trash', 0],
  ])('changes nothing for %s', (_, path, bytes) => {
    const view = fixture();
    expect(addToTree(view, path, bytes)).toBe(view);
  });
});
