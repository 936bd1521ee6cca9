import { describe, expect, it } from 'vitest';
import type { Item } from '../api/cleanup';
import {
  fixedBadges,
  fixedBulk,
  fixedLabel,
  fixedLine,
  groupBadges,
  groupLine,
  offersSelectSafe,
  selectSafeRows,
} from './rows';

const NOW = Date.UTC(2026, 5, 1);
const HOME = '/Users/ann';
const ago = (days: number) => Math.floor(NOW / 1000) - days * 86400;
const item = (over: Partial<Item>): Item => ({ path: HOME + '/dev/app/x', size: 1, ...over });
const texts = (bs: { tone: string; text: string }[]) => bs.map((b) => b.tone + ':' + b.text);

describe('rows of the fixed lists', () => {
  it.each([
    ['artifacts', { project: 'shop', kind: '.next' }, 'shop / .next'],
    ['nodeVersions', { version: 'v18.19.0' }, 'v18.19.0'],
    ['nodeVersions', { version: 'v22.1.0', current: true }, 'v22.1.0, in use and protected'],
    ['nodeVersions', {}, ''],
    ['bigFiles', { path: '/Volumes/x/movie.mov' }, 'movie.mov'],
    ['nodeModules', { project: 'shop' }, 'shop'],
    ['caches', { label: 'Spotify', project: 'p' }, 'Spotify'],
    ['caches', { project: 'p' }, 'p'],
    ['caches', { path: '/c/d' }, '/c/d'],
  ] as const)('%s %j is labelled %j', (kind, over, label) => {
    expect(fixedLabel(kind, item(over))).toBe(label);
  });

  it('writes the path with a tilde and the note after it', () => {
    expect(fixedLine(item({}), HOME)).toBe('~/dev/app/x');
    expect(fixedLine(item({ note: 'rebuilt on launch' }), HOME)).toBe(
      '~/dev/app/x · rebuilt on launch',
    );
  });

  it.each([
    ['181 days', { lastActive: ago(181) }, ['old:ancient · 6 mo ago']],
    ['61 days', { lastActive: ago(61) }, ['warning:stale · 2 mo ago']],
    ['20 days', { lastActive: ago(20) }, ['dim:20 d ago']],
    ['13 days', { lastActive: ago(13) }, ['good:active · 13 d ago']],
    ['no time', {}, ['dim:unknown']],
    [
      '2 days, mind',
      { lastActive: ago(2), risk: 'mind' },
      ['good:active · 2 d ago', 'warning:check first'],
    ],
  ] as const)('project clutter last active %s', (_, over, badges) => {
    expect(texts(fixedBadges('nodeModules', item(over), NOW))).toEqual(badges);
    expect(texts(fixedBadges('artifacts', item(over), NOW))).toEqual(badges);
  });

  it('ages big files by their time and marks the Node version in use', () => {
    expect(texts(fixedBadges('bigFiles', item({ mtime: ago(800) }), NOW))).toEqual([
      'dim:2.2 y ago',
    ]);
    expect(texts(fixedBadges('nodeVersions', item({ current: true }), NOW))).toEqual([
      'good:in use',
    ]);
    expect(fixedBadges('caches', item({}), NOW)).toEqual([]);
  });
});

describe('rows of report groups', () => {
  it.each([
    [
      { kind: 'com.acme.app', extra: 3 * 2 ** 30, paths: ['/A', '/B', '/C'] },
      'com.acme.app · 3.0 GB left in your Library, in 2 places',
    ],
    [
      { kind: 'com.acme.app', extra: 2 ** 20, paths: ['/A', '/B'], note: 'Setapp' },
      'com.acme.app · 1.0 MB left in your Library, in 1 place · Setapp',
    ],
    [
      { kind: 'com.acme.app', extra: 2 ** 20 },
      'com.acme.app · 1.0 MB left in your Library, in 1 place',
    ],
    [{ kind: 'com.acme.app', extra: 0, paths: ['/A', '/B'] }, 'com.acme.app'],
  ])('applications line %j', (over, line) => {
    expect(groupLine('applications', item(over), HOME)).toBe(line);
  });

  it.each([
    [{}, '~/dev/app/x'],
    [
      { paths: ['/a', '/b', '/c'], note: 'kept by Xcode' },
      '~/dev/app/x · 3 folders · kept by Xcode',
    ],
    [{ paths: ['/a'] }, '~/dev/app/x'],
  ])('other group line %j', (over, line) => {
    expect(groupLine('xcode', item(over), HOME)).toBe(line);
  });

  it('orders the badges busy, action, risk, age', () => {
    const it1 = item({
      busy: true,
      guard: 'Docker',
      action: 'tool',
      tool: 'docker builder prune',
      risk: 'mind',
      lastActive: ago(200),
    });
    expect(texts(groupBadges('containers', it1, NOW))).toEqual([
      'warning:quit Docker first',
      'dim:docker builder prune',
      'warning:check first',
      'old:used 7 mo ago',
    ]);
    expect(
      texts(groupBadges('system', item({ action: 'review', lastActive: ago(3) }), NOW)),
    ).toEqual(['dim:measured only', 'dim:used 3 d ago']);
  });

  it('says when an application was opened, or that it never was', () => {
    expect(texts(groupBadges('applications', item({ lastActive: ago(40) }), NOW))).toEqual([
      'dim:opened 1 mo ago',
    ]);
    expect(texts(groupBadges('applications', item({}), NOW))).toEqual([
      'dim:never opened, or unknown',
    ]);
    expect(groupBadges('apps', item({}), NOW)).toEqual([]);
  });
});

describe('bulk selection', () => {
  const rows: Item[] = [
    item({ id: 'old', lastActive: ago(61) }),
    item({ id: 'fresh', lastActive: ago(59) }),
    item({ id: undefined, lastActive: ago(400) }),
    item({ id: 'mind', risk: 'mind', lastActive: ago(300) }),
    item({ id: 'unknown' }),
  ];
  const picked = (kind: Parameters<typeof fixedBulk>[0]) => {
    const b = fixedBulk(kind, NOW);
    return b && [b.text, rows.filter(b.pick).map((r) => r.id)];
  };

  it.each([
    ['nodeModules', ['Select stale (>60 d)', ['old', 'mind']]],
    ['caches', ['Select all safe', ['old', 'fresh', 'unknown']]],
    ['artifacts', ['Select all', ['old', 'fresh', 'mind', 'unknown']]],
    ['nodeVersions', ['Select all', ['old', 'fresh', 'mind', 'unknown']]],
    ['bigFiles', null],
  ] as const)('%s offers %j', (kind, want) => {
    expect(picked(kind)).toEqual(want);
  });

  it('offers "Select all safe" in a group only with a safe selectable row, never for applications', () => {
    const safe = item({ id: 'a', risk: 'safe' });
    expect(offersSelectSafe('apps', [item({ id: 'm', risk: 'mind' }), safe])).toBe(true);
    expect(offersSelectSafe('applications', [safe])).toBe(false);
    expect(offersSelectSafe('apps', [item({ id: 'r', risk: 'safe', action: 'review' })])).toBe(
      false,
    );
    expect(offersSelectSafe('apps', [item({ risk: 'safe' })])).toBe(false);
  });

  it('"Select all safe" skips busy, risky, measured-only and id-less rows', () => {
    const group = [
      item({ id: 'ok', risk: 'safe', action: 'tool', tool: 'docker image prune' }),
      item({ id: 'busy', risk: 'safe', busy: true, guard: 'Docker' }),
      item({ id: 'mind', risk: 'mind' }),
      item({ id: 'look', risk: 'safe', action: 'review' }),
      item({ risk: 'safe' }),
    ];
    expect(selectSafeRows(group).map((r) => r.id)).toEqual(['ok']);
  });
});
