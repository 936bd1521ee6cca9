// The ring chart's layout: a pure function of the current folder, its data and
// the width class. Hover and dimming never recompute it. The walk uses an
// explicit stack, so its depth is bounded by the ring limit, not the tree.

import type { TreeNode } from '../api/tree';
import { cut } from '../format/format';
import { isAggregate } from '../state/tree';

export const SIZE = 640;
export const CENTRE = 320;
export const HUB_R = 89;
const RING0 = 95;
const RING_W = 36;
const MIN_SWEEP = 0.006;
const FULL = 2 * Math.PI - 0.004;

export const GREY = '#55534c';
export const RING_PALETTE = [
  '#3987e5',
  '#008300',
  '#d55181',
  '#c98500',
  '#199e70',
  '#d95926',
  '#9085e9',
  '#e66767',
];

/** The colour of the child at `index` among the current folder's children. */
export function ringColour(index: number, node?: TreeNode): string {
  if (node && isAggregate(node)) return GREY;
  return index < RING_PALETTE.length ? RING_PALETTE[index] : GREY;
}

export interface Arc {
  key: string;
  d: string;
  fill: string;
  top: number;
  node: TreeNode;
}

export interface Label {
  x: number;
  y: number;
  text: string;
  size?: string;
  small?: boolean;
}

export interface Layout {
  arcs: Arc[];
  labels: Label[];
}

/** Rings drawn at a chart width: 6 from 560 px, else 5. */
export function ringLimit(width: number): number {
  return width >= 560 ? 6 : 5;
}

/** Wide charts (700 px or more) label more. */
export function isWide(width: number): boolean {
  return width >= 700;
}

/** Moves each channel towards 255 by `f` of the distance: "rgb(r, g, b)". */
export function lighten(hex: string, f: number): string {
  const n = parseInt(hex.slice(1), 16);
  const ch = [(n >> 16) & 255, (n >> 8) & 255, n & 255].map((c) => Math.round(c + (255 - c) * f));
  return `rgb(${ch[0]}, ${ch[1]}, ${ch[2]})`;
}

// Few base colours and rings exist, so each lightened fill is made once.
const fills = new Map<string, string>();

function ringFill(base: string, ring: number): string {
  if (ring === 1) return base;
  const key = base + ring;
  let f = fills.get(key);
  if (f === undefined) {
    f = lighten(base, Math.min(0.13 * (ring - 1), 0.45));
    fills.set(key, f);
  }
  return f;
}

/** The outline of a ring sector, clockwise outside, back anticlockwise inside. */
export function arcPath(r0: number, r1: number, start: number, sweep: number): string {
  const s = Math.min(sweep, FULL);
  const end = start + s;
  const large = s > Math.PI ? 1 : 0;
  // One cosine and sine per edge, shared by both radii.
  const c0 = Math.cos(start);
  const s0 = Math.sin(start);
  const c1 = Math.cos(end);
  const s1 = Math.sin(end);
  const x = (r: number, c: number) => (CENTRE + r * c).toFixed(2);
  return (
    `M ${x(r1, c0)} ${x(r1, s0)} A ${r1} ${r1} 0 ${large} 1 ${x(r1, c1)} ${x(r1, s1)} ` +
    `L ${x(r0, c1)} ${x(r0, s1)} A ${r0} ${r0} 0 ${large} 0 ${x(r0, c0)} ${x(r0, s0)} Z`
  );
}

interface Frame {
  node: TreeNode;
  ring: number;
  top: number | null;
  base: string;
  /** Running angle and per-child share of the frame's arc. */
  angle: number;
  scale: number;
  next: number;
}

function frame(
  node: TreeNode,
  ring: number,
  a0: number,
  a1: number,
  top: number | null,
  base: string,
): Frame {
  return {
    node,
    ring,
    top,
    base,
    angle: a0,
    scale: node.size > 0 ? (a1 - a0) / node.size : 0,
    next: 0,
  };
}

/**
 * Lays out the rings under `folder`: arcs in walk order (each child's arc,
 * then everything inside it, then its next sibling), labels after them.
 * With `paint`, each arc takes the base colour it gives for its node (lightened
 * by ring as usual) in place of its top-ring folder's colour.
 */
export function layout(
  folder: TreeNode,
  limit: number,
  wide: boolean,
  fmt: (n: number) => string,
  paint?: (n: TreeNode) => string,
): Layout {
  const arcs: Arc[] = [];
  const labels: Label[] = [];
  const stack: Frame[] = [frame(folder, 1, -Math.PI / 2, (3 * Math.PI) / 2, null, GREY)];
  while (stack.length) {
    const f = stack[stack.length - 1];
    const kids = f.node.children;
    if (f.ring > limit || !kids || f.next >= kids.length) {
      stack.pop();
      continue;
    }
    const i = f.next++;
    const c = kids[i];
    const start = f.angle;
    const sweep = c.size * f.scale;
    f.angle += sweep;
    if (sweep <= MIN_SWEEP) continue;
    const k = f.ring;
    const top = k === 1 ? i : (f.top as number);
    const base = k === 1 ? ringColour(i, c) : f.base;
    const fill = ringFill(paint ? paint(c) : base, k);
    const r0 = RING0 + (k - 1) * RING_W;
    const r1 = RING0 + k * RING_W;
    arcs.push({ key: `${c.path}|${k}|${i}`, d: arcPath(r0, r1, start, sweep), fill, top, node: c });
    if (!isAggregate(c)) addLabel(labels, c, k, start + sweep / 2, sweep, wide, fmt);
    stack.push(frame(c, k + 1, start, start + sweep, top, base));
  }
  return { arcs, labels };
}

function addLabel(
  labels: Label[],
  c: TreeNode,
  ring: number,
  mid: number,
  sweep: number,
  wide: boolean,
  fmt: (n: number) => string,
): void {
  const at = (r: number) => ({ x: CENTRE + r * Math.cos(mid), y: CENTRE + r * Math.sin(mid) });
  if (ring === 1 && sweep > (wide ? 0.26 : 0.42)) {
    const l: Label = { ...at(113), text: cut(c.name, 14) };
    if (wide && sweep > 0.6) l.size = fmt(c.size);
    labels.push(l);
  } else if (ring === 2 && wide && sweep > 0.3) {
    labels.push({ ...at(149), text: cut(c.name, 12), small: true });
  }
}
