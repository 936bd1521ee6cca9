// Growth of the cleanup findings since the baseline scan.

import type { Finding } from '../findings/findings';
import { shortName } from '../findings/findings';
import { rowsGrowth } from './growth';

/** Growth worth showing on a finding or row: at least 1 MB. */
export const NOTABLE_GROWTH = 2 ** 20;
/** Growth that the lead paragraph names: at least 1 GB. */
export const LEAD_GROWTH = 2 ** 30;

/** What a finding's rows gained since the baseline; null without one or for the Trash. */
export function findingGrowth(f: Finding, hasBaseline: boolean): number | null {
  if (f.kind === 'trash') return null;
  return rowsGrowth(f.items, hasBaseline);
}

/** The finding that grew most, when it grew by LEAD_GROWTH or more; else null. */
export function biggestGrower(
  fs: Finding[],
  hasBaseline: boolean,
): { name: string; growth: number } | null {
  let best: { name: string; growth: number } | null = null;
  for (const f of fs) {
    const g = findingGrowth(f, hasBaseline);
    if (g !== null && g >= LEAD_GROWTH && (!best || g > best.growth)) {
      best = { name: shortName(f), growth: g };
    }
  }
  return best;
}
