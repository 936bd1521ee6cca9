import { describe, expect, it } from 'vitest';
import type { SpacePart, SpaceReply } from '../api/cleanup';
import { MAX_NAMED, holdersByName, partSentences, reservedSentence, spaceSegments } from './space';

const GB = 2 ** 30;
const MB = 2 ** 20;

function reply(over: Partial<SpaceReply> = {}): SpaceReply {
  return {
    mount: '/',
    total: 100 * GB,
    used: 60 * GB,
    free: 35 * GB,
    reserved: 5 * GB,
    parts: [
      { key: 'scanned', label: 'The scanned folder', bytes: 20 * GB },
      { key: 'trash', label: 'The Trash', bytes: 0 },
      { key: 'deletedOpen', label: 'Deleted but still open', bytes: 2 * GB, holders: [] },
      { key: 'elsewhere', label: 'Everything else', bytes: 38 * GB },
    ],
    ...over,
  };
}

describe('the bar', () => {
  it('has a segment per part with bytes, then the reserved space, as shares of the disk', () => {
    const segs = spaceSegments(reply());
    expect(segs.map((s) => [s.key, s.share])).toEqual([
      ['scanned', 0.2],
      ['deletedOpen', 0.02],
      ['elsewhere', 0.38],
      ['reserved', 0.05],
    ]);
    expect(spaceSegments(reply({ reserved: 0 })).map((s) => s.key)).not.toContain('reserved');
    expect(spaceSegments(reply({ total: 0 })).every((s) => s.share === 0)).toBe(true);
  });
});

describe('the sentences', () => {
  const open = (bytes: number, holders: SpacePart['holders']): SpacePart => ({
    key: 'deletedOpen',
    label: 'Deleted but still open',
    bytes,
    holders,
  });

  it('name each program holding deleted files and what restarting it frees', () => {
    const p = open(3 * GB, [
      { pid: 10, name: 'firefox', bytes: 1.2 * GB },
      { pid: 11, name: 'journald', bytes: 1.5 * GB },
      { pid: 12, name: 'firefox', bytes: 0.3 * GB },
    ]);
    expect(partSentences(p, '~')).toEqual([
      'firefox still holds 1.5 GB of deleted files: restarting it frees them.',
      'journald still holds 1.5 GB of deleted files: restarting it frees them.',
    ]);
  });

  it('cap a program at the part and sum up the programs past the first few', () => {
    // Two processes of one program holding the same file count it once.
    expect(
      holdersByName(
        [
          { pid: 1, name: 'java', bytes: 8 * MB },
          { pid: 2, name: 'java', bytes: 8 * MB },
        ],
        8 * MB,
      ),
    ).toEqual([{ name: 'java', bytes: 8 * MB }]);
    const many = Array.from({ length: MAX_NAMED + 2 }, (_, i) => ({
      pid: i + 1,
      name: 'p' + i,
      bytes: (10 - i) * MB,
    }));
    const lines = partSentences(open(GB, many), '~');
    expect(lines).toHaveLength(MAX_NAMED + 1);
    expect(lines[0]).toBe('p0 still holds 10 MB of deleted files: restarting it frees them.');
    expect(lines[MAX_NAMED]).toBe('2 more programs hold 9.0 MB more.');
  });

  it('say so when nothing is held, and speak of the scanned folder and the rest', () => {
    expect(partSentences(open(0, []), '~')).toEqual([
      'No running program holds on to deleted files.',
    ]);
    expect(partSentences(open(0, undefined), '~')).toEqual([
      'No running program holds on to deleted files.',
    ]);
    const [scanned, trash, , elsewhere] = reply().parts;
    expect(partSentences(scanned, '~/dev')[0]).toContain('~/dev');
    expect(partSentences(trash, '~')).toEqual(['Nothing in the Trash outside the scanned folder.']);
    expect(partSentences({ ...trash, bytes: GB }, '~')[0]).toContain('until the Trash is emptied');
    expect(partSentences(elsewhere, 'This Mac')[0]).toContain('outside This Mac');
  });

  it('explain why free space is less than total minus used', () => {
    expect(reservedSentence(reply())).toBe(
      'Free space is 35 GB, not 40 GB: the file system keeps 5.0 GB back for the system, ' +
        'so that it can still work when the disk is full.',
    );
    expect(reservedSentence(reply({ reserved: 0 }))).toBe('');
  });
});
