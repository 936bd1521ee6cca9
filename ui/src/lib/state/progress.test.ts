import { describe, expect, it } from 'vitest';
import type { StatusReply } from '../api/status';
import { status } from '../testing/fake_api';
import {
  barCaption,
  cleanPercent,
  FIRST_SCAN_CAPTION,
  largestDone,
  scanFigure,
  scanPercent,
  stripText,
  timeLeft,
  topShare,
} from './progress';

const GB = 2 ** 30;
const walking = (over: Partial<StatusReply>) =>
  status({ status: 'scanning', phases: { tree: 'running', cleanup: 'running' }, ...over });

describe('scan percentage and time left', () => {
  it.each([
    ['no last scan', walking({ bytes: GB, expectedBytes: 0, elapsed: 9000 }), null, ''],
    ['the first 3 s', walking({ bytes: GB, expectedBytes: 4 * GB, elapsed: 2999 }), 25, ''],
    ['a steady walk', walking({ bytes: GB, expectedBytes: 4 * GB, elapsed: 10_000 }), 25, '~30 s'],
    ['a long walk', walking({ bytes: GB, expectedBytes: 40 * GB, elapsed: 10_000 }), 2.5, '~7 min'],
    ['nothing found yet', walking({ bytes: 0, expectedBytes: GB, elapsed: 5000 }), 0, ''],
    [
      'a walk past the last one',
      walking({ bytes: 5 * GB, expectedBytes: GB, elapsed: 5000 }),
      99,
      '',
    ],
  ])('%s', (_, s, pct, eta) => {
    expect(scanPercent(s)).toBe(pct);
    expect(timeLeft(s)).toBe(eta);
  });

  it('captions the bar', () => {
    expect(barCaption(walking({ expectedBytes: 0 }))).toBe(FIRST_SCAN_CAPTION);
    expect(barCaption(walking({ bytes: GB, expectedBytes: 4 * GB, elapsed: 10_000 }))).toBe(
      "25% of last scan's 4.0 GB  · ~30 s left",
    );
    expect(barCaption(walking({ bytes: 0.5 * GB, expectedBytes: 4 * GB, elapsed: 100 }))).toBe(
      "13% of last scan's 4.0 GB ",
    );
  });
});

describe('the one progress figure', () => {
  const weighing = (over: Partial<StatusReply>) =>
    status({ status: 'scanning', phases: { tree: 'done', cleanup: 'running' }, ...over });

  // The pill and the strip's bar show the figure itself; the bar's caption and
  // the strip's text must name the same percentage.
  it.each<[string, StatusReply, number | null, string, string]>([
    [
      'walking, first scan',
      walking({ bytes: 3 * GB }),
      null,
      FIRST_SCAN_CAPTION,
      ' rescanning — 3.0 GB',
    ],
    [
      'walking, the search not sized yet',
      walking({ bytes: GB, expectedBytes: 4 * GB, elapsed: 1000 }),
      25,
      "25% of last scan's 4.0 GB ",
      ' rescanning — 1.0 GB · 25%',
    ],
    [
      'walking ahead of the search',
      walking({ bytes: GB, expectedBytes: 4 * GB, elapsed: 10_000, cleanDone: 1, cleanTotal: 2 }),
      25,
      "25% of last scan's 4.0 GB  · ~30 s left",
      ' rescanning — 1.0 GB · 25% · ~30 s left',
    ],
    [
      'the search behind the walk',
      walking({
        bytes: 3 * GB,
        expectedBytes: 4 * GB,
        elapsed: 10_000,
        cleanDone: 16,
        cleanTotal: 25,
      }),
      64,
      '64% · weighing the junk',
      ' rescanning — 3.0 GB · 64% · ~5 s left',
    ],
    [
      // Past the last scan's size the walk alone would read 99 %.
      'the walk over, weighing',
      weighing({
        bytes: 5 * GB,
        expectedBytes: 4 * GB,
        cleanDone: 16,
        cleanTotal: 25,
        cleanCurrent: 'npm',
      }),
      64,
      '64% · weighing the junk',
      ' cleanup intel 16/25 — npm',
    ],
    [
      'weighing, all sized',
      weighing({ cleanDone: 4, cleanTotal: 4, cleanCurrent: 'git' }),
      99,
      '99% · weighing the junk',
      ' cleanup intel 4/4 — git',
    ],
    ['weighing, nothing queued', weighing({}), null, 'weighing the junk', ' cleanup intel 0/0 — '],
    [
      'finished',
      status({ status: 'done', phases: { tree: 'done', cleanup: 'done' } }),
      null,
      '',
      '',
    ],
    ['before the first status', null as unknown as StatusReply, null, '', ''],
  ])('%s', (_, s, figure, caption, strip) => {
    expect(scanFigure(s)).toBe(figure);
    expect(barCaption(s)).toBe(caption);
    expect(stripText(s)).toBe(strip);
  });

  it('caps the cleanup percentage at 100 and reads 0 without jobs', () => {
    expect(cleanPercent(status({ cleanDone: 5, cleanTotal: 4 }))).toBe(100);
    expect(cleanPercent(status({ cleanDone: 0, cleanTotal: 0 }))).toBe(0);
  });
});

describe('per-root rows', () => {
  it('measures bars against the largest finished folder, at least 2 %', () => {
    const tops = [
      { name: 'a', path: '/a', size: 800, state: 'done' as const },
      { name: 'b', path: '/b', size: 5000, state: 'running' as const },
      { name: 'c', path: '/c', size: 4, state: 'done' as const },
    ];
    expect(largestDone(tops)).toBe(800);
    expect(largestDone([])).toBe(1);
    expect(topShare(400, 800)).toBe(50);
    expect(topShare(4, 800)).toBe(2);
  });
});
