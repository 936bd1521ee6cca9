import { describe, expect, it } from 'vitest';
import type { StatusReply } from '../api/types';
import { status } from '../testing/fake_api';
import {
  barCaption,
  cleanPercent,
  FIRST_SCAN_CAPTION,
  largestDone,
  pillPercent,
  scanPercent,
  stripBar,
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
    expect(barCaption(null)).toBe(FIRST_SCAN_CAPTION);
  });
});

describe('cleanup progress and the pill', () => {
  it.each([
    ['walking without a last scan', walking({ dirs: 12 }), null],
    ['walking with one', walking({ bytes: 1, expectedBytes: 4 }), 25],
    [
      'weighing',
      status({
        status: 'scanning',
        phases: { tree: 'done', cleanup: 'running' },
        cleanDone: 3,
        cleanTotal: 4,
      }),
      75,
    ],
    [
      'weighing, all done',
      status({
        status: 'scanning',
        phases: { tree: 'done', cleanup: 'running' },
        cleanDone: 4,
        cleanTotal: 4,
      }),
      99,
    ],
    ['weighing, nothing queued', status({ status: 'scanning', phases: { tree: 'done' } }), null],
  ])('pill while %s', (_, s, want) => {
    expect(pillPercent(s)).toBe(want);
  });

  it('caps the cleanup percentage at 100 and reads 0 without jobs', () => {
    expect(cleanPercent(status({ cleanDone: 5, cleanTotal: 4 }))).toBe(100);
    expect(cleanPercent(status({ cleanDone: 0, cleanTotal: 0 }))).toBe(0);
  });
});

describe('strip', () => {
  it.each([
    ['walking, first scan', walking({ bytes: 3 * GB }), ' rescanning — 3.0 GB', null],
    [
      'walking, known size',
      walking({ bytes: GB, expectedBytes: 4 * GB, elapsed: 10_000 }),
      ' rescanning — 1.0 GB · 25% · ~30 s left',
      25,
    ],
    [
      'weighing',
      status({
        status: 'scanning',
        phases: { tree: 'done', cleanup: 'running' },
        cleanDone: 2,
        cleanTotal: 8,
        cleanCurrent: 'Xcode caches',
      }),
      ' cleanup intel 2/8 — Xcode caches',
      25,
    ],
    ['finished', status({ status: 'done', phases: { tree: 'done', cleanup: 'done' } }), '', 0],
  ])('%s', (_, s, text, bar) => {
    expect(stripText(s)).toBe(text);
    expect(stripBar(s)).toBe(bar);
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
