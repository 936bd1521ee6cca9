import { describe, expect, it } from 'vitest';
import type { Cleanup, CleanupReply, Group, Item } from '../api/cleanup';
import { normaliseCleanup, reclaimableTotal } from '../state/cleanup';
import {
  buildFindings,
  headline,
  numberWord,
  stackColours,
  stackSegments,
  totals,
  type Finding,
} from './findings';

const NOW = Date.UTC(2026, 5, 1);
const DAY = 86400;
const GB = 2 ** 30;
const MB = 2 ** 20;
const HOME = '/Users/ann';

/** Unix seconds `days` before NOW. */
const ago = (days: number) => Math.floor(NOW / 1000) - days * DAY;

let seq = 0;
function row(over: Partial<Item> = {}): Item {
  return { id: 's1-c' + ++seq, path: HOME + '/x' + seq, size: MB, risk: 'safe', ...over };
}
const rows = (n: number, over: Partial<Item> = {}) => Array.from({ length: n }, () => row(over));

function build(r: CleanupReply, root = HOME): Finding[] {
  return buildFindings(normaliseCleanup(r), root, HOME, NOW);
}
const only = (r: CleanupReply, root?: string) => build(r, root)[0];
const group = (key: string, items: Item[], title = 'T', sub = 'S'): Group => ({
  key,
  title,
  sub,
  items,
});

describe('number words', () => {
  it.each([
    [0, 'no'],
    [1, 'one'],
    [12, 'twelve'],
    [13, '13'],
    [250, '250'],
  ])('%i → %s', (n, w) => expect(numberWord(n)).toBe(w));
});

describe('findings from the fixed lists', () => {
  it.each([
    [
      'one stale node_modules',
      [{ lastActive: ago(61) }],
      '1 node_modules folder',
      'One belongs to a project nobody has touched in two months. One npm install brings any of them back.',
    ],
    [
      'thirteen stale ones',
      Array(13).fill({ lastActive: ago(400) }),
      '13 node_modules folders',
      '13 belong to projects nobody has touched in two months. One npm install brings any of them back.',
    ],
    [
      'two fresh and one without a time',
      [{ lastActive: ago(3) }, { lastActive: ago(59) }, {}],
      '3 node_modules folders',
      'All of them belong to projects still in use. One npm install brings any of them back.',
    ],
  ])('%s', (_, over: Partial<Item>[], title, blurb) => {
    const f = only({ nodeModules: over.map((o) => row(o)) });
    expect([f.key, f.kind, f.title, f.blurb, f.lookOnly]).toEqual([
      'nodeModules',
      'nodeModules',
      title,
      blurb,
      false,
    ]);
    expect(f.size).toBe(over.length * MB);
  });

  it.each([
    [{ artifacts: rows(1) }, '1 pile of build output'],
    [{ artifacts: rows(2) }, '2 piles of build output'],
    [{ caches: rows(2) }, 'Other app caches'],
    [{ bigFiles: rows(1) }, '1 big file in ~/dev'],
    [{ bigFiles: rows(3) }, '3 big files in ~/dev'],
    [{ trashSize: 5 * GB }, 'The Trash, still full'],
  ])('titles %j', (r, title) => {
    expect(only(r, HOME + '/dev').title).toBe(title);
  });

  it('names the whole disk in the big-files title and blurbs every list', () => {
    const fs = build(
      { artifacts: rows(1), caches: rows(1), bigFiles: rows(1), trashSize: 1 },
      '/Volumes/Macintosh HD',
    );
    expect(Object.fromEntries(fs.map((f) => [f.key, [f.title, f.blurb]]))).toEqual({
      artifacts: [
        '1 pile of build output',
        'dist, build, .next, coverage. The next build makes them again.',
      ],
      caches: [
        'Other app caches',
        'Everything else in ~/Library/Caches. Apps rebuild these on demand.',
      ],
      bigFiles: [
        '1 big file in This Mac',
        'Over 250 MB each. I only ever move these to the Trash, so look each one in the eye first.',
      ],
      trash: [
        'The Trash, still full',
        'Trashing only stages the reclaim. The space comes back when the Trash is emptied.',
      ],
    });
  });

  it('counts Node versions not in use, keeps the current one among the rows', () => {
    const current = row({ current: true, id: undefined, size: 9 * GB });
    const f = only({ nodeVersions: [current, row({ size: 2 * MB })] });
    expect([f.title, f.blurb, f.size, f.items.length]).toEqual([
      'One Node version nobody is using',
      'Installed through nvm. The one in use is protected.',
      2 * MB,
      2,
    ]);
    expect(only({ nodeVersions: [current, row(), row()] }).title).toBe(
      'Two Node versions nobody is using',
    );
    expect(build({ nodeVersions: [current] })).toEqual([]);
  });

  it('says which trash folders it could not read, even with nothing counted', () => {
    const one = only({ trashSize: 0, trashUnreadable: ['/media/u/Disk/.Trash-1000'] });
    expect([one.size, one.blurb]).toEqual([
      0,
      'Trashing only stages the reclaim. The space comes back when the Trash is emptied. ' +
        'One trash folder could not be read, so it is not counted: /media/u/Disk/.Trash-1000.',
    ]);
    expect(only({ trashSize: 1, trashUnreadable: ['/a', '/b'] }).blurb).toMatch(
      / Two trash folders could not be read, so they are not counted: \/a, \/b\.$/,
    );
  });

  it('leaves out empty lists, groups emptied by cleaning and an empty Trash', () => {
    expect(
      build({ nodeModules: null, artifacts: [], groups: [group('packages', [])], trashSize: 0 }),
    ).toEqual([]);
  });
});

describe('findings from report groups', () => {
  const runtime = (days: number, size = GB) =>
    row({ tool: 'simctl runtime delete', action: 'tool', lastActive: ago(days), size });

  it.each([
    [
      'three runtimes, two of them old',
      [runtime(200), runtime(10), runtime(400), row()],
      'Xcode is keeping three copies of iOS',
      'Two have not been opened in six months. That alone is 2.0 GB, and Xcode fetches them again if a project ever asks.',
    ],
    [
      'one old runtime',
      [runtime(181, 3 * GB), row()],
      'Xcode left its things lying around',
      'One has not been opened in six months. That alone is 3.0 GB, and Xcode fetches it again if a project ever asks.',
    ],
    [
      'two recent runtimes',
      [runtime(1), runtime(2)],
      'Xcode is keeping two copies of iOS',
      'Simulator runtimes, devices, device support and build leftovers.',
    ],
  ])('xcode: %s', (_, items, title, blurb) => {
    const f = only({ groups: [group('xcode', items)] });
    expect([f.title, f.blurb]).toEqual([title, blurb]);
  });

  it.each([
    [
      'ai',
      'The assistants left their luggage',
      'Claude is 1.0 GB and Cursor is 512 MB. Most of it comes back on its own if it is needed.',
    ],
    [
      'packages',
      'Download caches of every package manager you ever tried',
      'Claude is 1.0 GB and Cursor is 512 MB. All of it is fetched again on demand.',
    ],
    [
      'apps',
      'Apps keeping caches where nobody looks',
      'Claude is 1.0 GB and Cursor is 512 MB. Settings and logins are not in here.',
    ],
    [
      'browsers',
      'Browser caches',
      'Web caches only. Logins, history and bookmarks stay where they are.',
    ],
    [
      'containers',
      'Docker is hoarding',
      'Build cache and images nothing runs from. Volumes hold your data and are never touched from here.',
    ],
    ['custom', 'Its own title', 'Its own sub'],
  ])('%s', (key, title, blurb) => {
    // The first-two sentence skips rows that cannot be cleaned.
    const items = [
      row({ label: 'Gone', action: 'review' }),
      row({ label: 'Claude', size: GB }),
      row({ label: 'NoId', id: undefined }),
      row({ label: 'Cursor', size: 512 * MB }),
      row({ label: 'Third' }),
    ];
    const f = only({ groups: [group(key, items, 'Its own title', 'Its own sub')] });
    expect([f.title, f.blurb, f.lookOnly, f.size]).toEqual([
      title,
      blurb,
      false,
      GB + 512 * MB + MB,
    ]);
  });

  it('writes the first-two sentence for one row, and nothing but the tail for none', () => {
    expect(only({ groups: [group('ai', [row({ label: 'Ollama', size: 3 * GB })])] }).blurb).toBe(
      'Ollama is 3.0 GB. Most of it comes back on its own if it is needed.',
    );
    const lookOnly = only({ groups: [group('apps', [row({ action: 'review', size: 7 })])] });
    expect([lookOnly.blurb, lookOnly.lookOnly, lookOnly.size]).toEqual([
      ' Settings and logins are not in here.',
      true,
      7,
    ]);
  });

  it('tells a look-only Docker and the system share apart', () => {
    const docker = only({ groups: [group('containers', [row({ id: undefined })])] });
    expect([docker.title, docker.blurb, docker.lookOnly]).toEqual([
      'Docker, which I may only look at',
      'Start Docker and scan again, and I can clear its build cache and unused images for you.',
      true,
    ]);
    const system = only({ groups: [group('system', [row({ action: 'review' })])] });
    expect([system.title, system.blurb]).toEqual([
      "The system's own share, which I may only look at",
      'Swap, temporary files, logs and updates. A restart hands much of it back; macOS does the rest.',
    ]);
  });

  it.each([
    [[400, 500, 10], '3 applications', 'Two have not been opened in a year. '],
    [[366, 10], '2 applications', 'One has not been opened in a year. '],
    [[10, 0], '2 applications', ''],
    [[400], '1 application', 'One has not been opened in a year. '],
  ])('applications opened %j days ago', (days, title, lead) => {
    const items = days.map((d) => row({ lastActive: d ? ago(d) : undefined, size: GB }));
    const f = only({ groups: [group('applications', items)] });
    expect([f.title, f.blurb, f.lookOnly, f.size]).toEqual([
      title,
      lead + 'An app goes to the Trash together with what it left in your Library.',
      true,
      days.length * GB,
    ]);
  });
});

describe('order, totals, headline and stack', () => {
  function report(over: CleanupReply = {}): Cleanup {
    return normaliseCleanup({
      groups: [
        group('applications', [row({ size: 50 * GB })]),
        group('system', [row({ action: 'review', size: 9 * GB })]),
        group('apps', [row({ size: 2 * GB }), row({ action: 'review', size: 40 * GB })]),
        group('browsers', [row({ size: 2 * GB })]),
      ],
      caches: [row({ size: 3 * GB })],
      nodeVersions: [row({ current: true, id: undefined, size: 100 * GB }), row({ size: GB })],
      trashSize: 4 * GB,
      ...over,
    });
  }

  it('puts cleanable findings first, largest first, ties in building order', () => {
    const fs = buildFindings(report(), HOME, HOME, NOW);
    expect(fs.map((f) => f.key)).toEqual([
      'trash',
      'caches',
      'apps',
      'browsers',
      'nodeVersions',
      'applications',
      'system',
    ]);
  });

  it('totals the cleanable space as the reclaimable total and leaves applications out of both', () => {
    const r = report();
    const fs = buildFindings(r, HOME, HOME, NOW);
    expect(totals(fs)).toEqual({ cleanable: 12 * GB, lookOnly: 9 * GB });
    expect(totals(fs).cleanable).toBe(reclaimableTotal(r));
  });

  const nm = (n: number, size = GB) => rows(n, { size, lastActive: ago(1) });
  const rt = (n: number) =>
    rows(n, { size: 5 * GB, tool: 'simctl runtime delete', action: 'tool' });
  it.each([
    [
      'under 1 GB in all',
      { caches: [row({ size: GB - 1 })] },
      'Nothing much to scrub. Nuvra is almost pleased.',
    ],
    [
      'nothing cleanable',
      { groups: [group('system', [row({ action: 'review', size: 80 * GB })])] },
      'Nothing much to scrub. Nuvra is almost pleased.',
    ],
    [
      'Xcode first with three runtimes',
      { groups: [group('xcode', rt(3))], nodeModules: nm(2) },
      'Three copies of iOS, and you wonder where the space went.',
    ],
    [
      'Xcode first with one runtime',
      { groups: [group('xcode', rt(1))] },
      'Xcode left its things lying around. That is where the space went.',
    ],
    [
      'node_modules first',
      { nodeModules: nm(13), caches: [row({ size: GB })] },
      '13 node_modules folders, and you wonder where the space went.',
    ],
    [
      'a nearly full disk',
      { caches: [row({ size: 2 * GB })], diskTotal: 100 * GB, diskFree: 4 * GB },
      '4.0 GB left on a 100 GB disk. This will not do.',
    ],
    [
      'a disk with 5 % free',
      { caches: [row({ size: 2 * GB })], diskTotal: 100 * GB, diskFree: 5 * GB },
      'Other app caches. That is where the space went.',
    ],
    [
      'an unknown disk',
      { caches: [row({ size: 2 * GB })], diskFree: 0 },
      'Other app caches. That is where the space went.',
    ],
  ])('headline: %s', (_, r: CleanupReply, text) => {
    const c = normaliseCleanup(r);
    expect(headline(buildFindings(c, HOME, HOME, NOW), c)).toBe(text);
  });

  it('stacks the first five cleanable findings above 1.2 % of the cleanable total', () => {
    const keys = ['a', 'b', 'c', 'd', 'e', 'f'];
    const sizes = [400, 300, 200, 94, 5, 1].map((n) => n * MB); // total 1000 MB
    const c = normaliseCleanup({
      groups: [
        ...keys.map((k, i) => group(k, [row({ size: sizes[i] })])),
        group('system', [row({ action: 'review', size: 900 * MB })]),
      ],
    });
    const fs = buildFindings(c, HOME, HOME, NOW);
    const colours = stackColours(fs);
    expect(stackSegments(fs, colours).map((s) => [s.finding.key, s.colour])).toEqual([
      ['a', '#ff3ea5'],
      ['b', '#f6d84c'],
      ['c', '#7fd6c2'],
      ['d', '#c9a7ff'],
    ]);
    // "e" (0.5 %) keeps its palette colour and its place in the list; the rest are grey.
    expect([colours.get('e'), colours.get('f'), colours.get('system')]).toEqual([
      '#f4eef2',
      '#55495a',
      '#55495a',
    ]);
  });
});
