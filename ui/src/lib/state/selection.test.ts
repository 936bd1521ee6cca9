import { describe, expect, it } from 'vitest';
import { markRefusal } from './selection';

const HOME = '/Users/ann';
const places = { names: ['Documents', '.Trash'], endings: ['.photoslibrary'] };
const OUTSIDE = 'refusing to touch anything outside /Users/ann';

describe('which folders the disk map offers to queue', () => {
  it.each([
    ['a folder in the home folder', HOME + '/dev/app', ''],
    ['a folder inside a protected one', HOME + '/Documents/old', ''],
    [
      'a protected folder',
      HOME + '/Documents',
      "Nuvra won't touch ~/Documents itself — she has standards. Pick something inside it instead.",
    ],
    [
      'the Trash folder',
      HOME + '/.Trash',
      "Nuvra won't touch ~/.Trash itself — she has standards. Pick something inside it instead.",
    ],
    [
      'a media library anywhere',
      HOME + '/Pictures/Photos.photoslibrary',
      "That's a media library, not a folder — deleting it means losing the library. Nuvra refuses; use the owning app.",
    ],
    ['the home folder', HOME, OUTSIDE],
    ['a folder beside it with a longer name', '/Users/anna/x', OUTSIDE],
    ['a folder outside it', '/usr/lib', OUTSIDE],
  ])('%s', (_, path, want) => {
    expect(markRefusal(path, HOME, places)).toBe(want);
  });

  it('keeps to the home rule without a list of protected places, and refuses all without a home', () => {
    expect(markRefusal(HOME + '/Documents', HOME, undefined)).toBe('');
    expect(markRefusal(HOME + '/Documents', HOME, { names: null, endings: null })).toBe('');
    expect(markRefusal('/x/y', '', places)).toBe('refusing to touch anything outside ');
  });
});
