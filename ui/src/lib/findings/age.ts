// The age filter of the findings: "projects untouched for at least N days".
// It looks only at project clutter (node_modules and build output), whose rows
// carry the time their project was last worked on. Every other finding, and a
// project row whose activity time is unknown, stays in view: the filter hides
// what is known to be recent, never what cannot be judged.

import type { Cleanup, Item } from '../api/cleanup';
import { ageDays, formatCount } from '../format/format';
import { form } from '../format/plural';

/** The choices offered, in days; 0 shows every project. */
export const UNTOUCHED_CHOICES = [0, 30, 60, 90, 180] as const;

/**
 * Whether a project row stays in view when only projects untouched for at
 * least `days` are shown. A project active exactly `days` ago stays; one whose
 * time lies in the future (a clock set wrong) counts as active now.
 */
export function untouchedFor(it: Item, days: number, now = Date.now()): boolean {
  if (days <= 0 || !it.lastActive) return true;
  return ageDays(it.lastActive, now) >= days;
}

export interface AgeFiltered {
  /** The report with the newer project rows left out; the input when nothing is. */
  report: Cleanup;
  /** The project rows left out, node_modules first. */
  hidden: Item[];
}

/** The report as the findings view shows it under the filter. The input is not changed. */
export function filterByAge(c: Cleanup, days: number, now = Date.now()): AgeFiltered {
  if (days <= 0) return { report: c, hidden: [] };
  const keep = (it: Item) => untouchedFor(it, days, now);
  const hidden = [...c.nodeModules, ...c.artifacts].filter((it) => !keep(it));
  if (hidden.length === 0) return { report: c, hidden };
  return {
    report: { ...c, nodeModules: c.nodeModules.filter(keep), artifacts: c.artifacts.filter(keep) },
    hidden,
  };
}

/** How many projects the hidden rows belong to: a project is the folder holding the row. */
export function projectCount(rows: Item[]): number {
  const parent = (p: string) => {
    const t = p.replace(/\/+$/, '');
    return t.slice(0, t.lastIndexOf('/'));
  };
  return new Set(rows.map((it) => parent(it.path))).size;
}

/** The line beside the filter: "1 newer project hidden"; empty when none is. */
export function hiddenLine(rows: Item[]): string {
  const n = projectCount(rows);
  if (n === 0) return '';
  return formatCount(n) + ' newer ' + form(n, 'project') + ' hidden';
}
