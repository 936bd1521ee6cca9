// Pure helpers over the cleanup report: normalising what the service sends and
// the reclaimable total that the tabs show.

import type { Cleanup, CleanupReply, Group, Item } from '../api/cleanup';

function list<T>(v: T[] | null | undefined): T[] {
  return Array.isArray(v) ? v : [];
}

/**
 * A copy of the report in which every list is present: missing or null
 * `nodeModules`, `artifacts`, `caches`, `nodeVersions`, `bigFiles`, `info`,
 * `groups`, and each group's `items`, become empty lists.
 */
export function normaliseCleanup(r: CleanupReply): Cleanup {
  return {
    ...r,
    nodeModules: list(r.nodeModules),
    artifacts: list(r.artifacts),
    caches: list(r.caches),
    nodeVersions: list(r.nodeVersions),
    bigFiles: list(r.bigFiles),
    info: list(r.info),
    groups: list<Group>(r.groups).map((g) => ({ ...g, items: list(g.items) })),
    trashSize: r.trashSize ?? 0,
  };
}

/** A group row that the clean flow can take: it has an id and is not only measured. */
export function isSelectable(it: Item): boolean {
  return !!it.id && it.action !== 'review';
}

function sum(items: Item[]): number {
  return items.reduce((t, it) => t + (it.size || 0), 0);
}

/**
 * Bytes the report offers to clean: the fixed lists (Node versions not in use
 * only), the Trash, and the selectable rows of every group but
 * "applications". The `info` list counts for nothing.
 */
export function reclaimableTotal(c: Cleanup | null): number {
  if (!c) return 0;
  let t =
    sum(c.nodeModules) +
    sum(c.artifacts) +
    sum(c.caches) +
    sum(c.bigFiles) +
    sum(c.nodeVersions.filter((it) => !it.current)) +
    (c.trashSize || 0);
  for (const g of c.groups) {
    if (g.key === 'applications') continue;
    t += sum(g.items.filter(isSelectable));
  }
  return t;
}
