import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../api/tree';
import { formatBytes } from '../format/format';
import { arcPath, isWide, layout, lighten, ringColour, ringLimit } from './sunburst_layout';

const GB = 2 ** 30;

function node(name: string, size: number, children?: TreeNode[], extra: Partial<TreeNode> = {}) {
  const n: TreeNode = { name, path: '/r/' + name, size, ...extra };
  if (children) n.children = children;
  return n;
}

/** A chain of single full children, `depth` levels below the folder. */
function chain(depth: number): TreeNode {
  let n = node('c' + depth, GB);
  for (let d = depth - 1; d >= 1; d--) n = node('c' + d, GB, [n]);
  return node('top', GB, [n]);
}

function layoutAt(folder: TreeNode, width: number) {
  return layout(folder, ringLimit(width), isWide(width), formatBytes);
}

describe('chart layout', () => {
  it('draws a single full child as a ring that stops just short of closing', () => {
    const { arcs } = layoutAt(node('top', GB, [node('only', GB)]), 600);
    expect(arcs).toHaveLength(1);
    // Outer start at the top (320, 189), clockwise with the large-arc flag,
    // ending 0.004 rad before the start; then back along the inner radius 95.
    expect(arcs[0].d).toBe(
      'M 320.00 189.00 A 131 131 0 1 1 319.48 189.00 L 319.62 225.00 A 95 95 0 1 0 320.00 225.00 Z',
    );
  });

  it('draws nothing under a folder of size zero', () => {
    const zero = node('top', 0, [node('a', 0, [node('b', 0)]), node('c', 0)]);
    expect(layoutAt(zero, 800)).toEqual({ arcs: [], labels: [] });
  });

  it.each([
    [0, 5],
    [559, 5],
    [560, 6],
    [2000, 6],
  ])('at %i px draws %i rings', (width, rings) => {
    const { arcs } = layoutAt(chain(9), width);
    expect(arcs).toHaveLength(rings);
    expect(arcs.map((a) => Number(a.key.split('|')[1]))).toEqual(
      Array.from({ length: rings }, (_, i) => i + 1),
    );
  });

  it('skips an arc of 0.006 rad or less with everything inside it, but keeps its angle', () => {
    // 0.006 rad of the full circle: the tiny child and its big-looking subtree vanish.
    const total = 2 * Math.PI * 1e6;
    const tiny = node('tiny', 0.006e6, [node('inner', 0.006e6)]);
    const justOver = node('over', 0.0061e6);
    const rest = node('rest', total - 0.0121e6);
    const { arcs } = layoutAt(node('top', total, [tiny, justOver, rest]), 600);
    expect(arcs.map((a) => a.node.name)).toEqual(['over', 'rest']);
    // "over" starts where "tiny" would have ended: 0.006 rad clockwise from the top.
    const a = -Math.PI / 2 + 0.006;
    expect(arcs[0].d.startsWith(`M ${(320 + 131 * Math.cos(a)).toFixed(2)} `)).toBe(true);
  });

  it('colours by top-ring index, greys the ninth child and aggregates, lightens outer rings', () => {
    const kids = Array.from({ length: 9 }, (_, i) => node('k' + i, 10));
    kids[0] = node('k0', 10, [
      node('g1', 10, [node('g2', 10, [node('g3', 10, [node('g4', 10)])])]),
    ]);
    kids[1] = node('files', 10, undefined, { files: true, path: '/r' });
    const { arcs } = layoutAt(node('top', 90, kids), 600);
    const fill = (name: string) => arcs.find((a) => a.node.name === name)!.fill;
    expect(fill('k0')).toBe('#3987e5');
    expect(fill('files')).toBe('#55534c');
    expect(fill('k2')).toBe('#d55181');
    expect(fill('k8')).toBe('#55534c');
    expect([fill('g1'), fill('g2'), fill('g3'), fill('g4')]).toEqual([
      lighten('#3987e5', 0.13),
      lighten('#3987e5', 0.26),
      lighten('#3987e5', 0.39),
      lighten('#3987e5', 0.45),
    ]);
    expect(arcs.filter((a) => a.node.name.startsWith('g')).every((a) => a.top === 0)).toBe(true);
    // Arcs come in walk order: each child, then everything inside it, then its sibling.
    expect(arcs.slice(0, 6).map((a) => a.node.name)).toEqual([
      'k0',
      'g1',
      'g2',
      'g3',
      'g4',
      'files',
    ]);
  });

  it('lightens each channel towards white and rounds', () => {
    expect(lighten('#3987e5', 0.13)).toBe('rgb(83, 151, 232)');
    expect(lighten('#000000', 0.45)).toBe('rgb(115, 115, 115)');
    expect(ringColour(7)).toBe('#e66767');
    expect(ringColour(8)).toBe('#55534c');
  });

  it('labels ring 1 and, when wide, ring 2 and the size line', () => {
    // Two halves at ring 1 (sweep π), each with two quarter children at ring 2.
    const half = (n: string) =>
      node(n, 2 * GB, [node(n + '-a-long-folder-name', GB), node(n + '-b', GB)]);
    const folder = node('top', 4 * GB, [half('alpha-long-name-here'), half('beta')]);

    const narrow = layoutAt(folder, 699).labels;
    expect(narrow.map((l) => l.text)).toEqual(['alpha-long-na…', 'beta']);
    expect(narrow.every((l) => l.size === undefined && !l.small)).toBe(true);

    const wide = layoutAt(folder, 700).labels;
    expect(wide.filter((l) => !l.small).map((l) => [l.text, l.size])).toEqual([
      ['alpha-long-na…', '2.0 GB'],
      ['beta', '2.0 GB'],
    ]);
    expect(wide.filter((l) => l.small).map((l) => l.text)).toHaveLength(4);
    expect(wide.find((l) => l.small)!.text).toBe('alpha-long-…');
    // The ring-1 label of the right half sits on its middle angle (0 rad) at radius 113.
    const beta = wide.find((l) => l.text === 'beta')!;
    expect(beta.x).toBeCloseTo(320 - 113);
    expect(beta.y).toBeCloseTo(320);
  });

  it.each([
    // sweep, wide, labelled, with size line
    [0.42, false, false, false],
    [0.43, false, true, false],
    [0.26, true, false, false],
    [0.27, true, true, false],
    [0.61, true, true, true],
  ])('a ring-1 arc of %f rad (wide %s): label %s, size %s', (sweep, wide, labelled, sized) => {
    const total = 2 * Math.PI;
    const folder = node('top', total, [node('a', sweep), node('rest', total - sweep)]);
    const labels = layout(folder, 6, wide, formatBytes).labels.filter((l) => l.text === 'a');
    expect(labels.length === 1).toBe(labelled);
    if (labelled) expect(labels[0].size !== undefined).toBe(sized);
  });

  it('never labels aggregate entries', () => {
    const folder = node('top', 10, [node('other things', 10, undefined, { aggregate: true })]);
    const { arcs, labels } = layoutAt(folder, 800);
    expect(arcs).toHaveLength(1);
    expect(labels).toEqual([]);
  });

  it('writes a small arc without the large-arc flag', () => {
    expect(arcPath(95, 131, 0, 1)).toMatch(/^M 451\.00 320\.00 A 131 131 0 0 1 /);
  });
});
