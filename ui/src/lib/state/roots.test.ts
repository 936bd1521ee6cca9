import { describe, expect, it } from 'vitest';
import { normalRoot, rootKey, rootOptions } from './roots';

describe('rootOptions', () => {
  it.each([
    [
      'the whole disk first, then the roots',
      ['/Users/ann', '/Users/ann/dev'],
      '/Users/ann',
      ['/', '/Users/ann', '/Users/ann/dev'],
    ],
    [
      'the whole disk under its other name once',
      ['/Volumes/Macintosh HD/', '/Users/ann'],
      '/',
      ['/', '/Users/ann'],
    ],
    [
      'an earlier root that is no longer listed, last',
      ['/Users/ann'],
      '/Volumes/Old',
      ['/', '/Users/ann', '/Volumes/Old'],
    ],
    ['each root once', ['/Users/ann', '/Users/ann'], '', ['/', '/Users/ann']],
    ['no roots yet', null, '', ['/']],
  ])('%s', (_, scanRoots, root, want) => {
    expect(rootOptions(scanRoots, root)).toEqual(want);
  });

  it('keeps the whole disk as "/"', () => {
    expect(normalRoot('/Volumes/Macintosh HD')).toBe('/');
    expect(normalRoot('/Users/ann')).toBe('/Users/ann');
  });
});

describe('rootKey', () => {
  // Three options; position 3 is "Add more places to scan…".
  const closed = { open: false, active: 0 };
  const at = (active: number) => ({ open: true, active });

  it.each([
    ['Enter opens at the current root', closed, 'Enter', { open: true, active: 1, prevent: true }],
    ['Space opens', closed, ' ', { open: true, active: 1, prevent: true }],
    ['Arrow Down opens', closed, 'ArrowDown', { open: true, active: 1, prevent: true }],
    ['Arrow Up does nothing while closed', closed, 'ArrowUp', { ...closed, prevent: false }],
    [
      'Escape closes and keeps its default',
      at(2),
      'Escape',
      { open: false, active: 2, prevent: false },
    ],
    ['Tab closes and moves on', at(2), 'Tab', { open: false, active: 2, prevent: false }],
    [
      'Arrow Down reaches the add entry',
      at(2),
      'ArrowDown',
      { open: true, active: 3, prevent: true },
    ],
    ['Arrow Down stops there', at(3), 'ArrowDown', { open: true, active: 3, prevent: true }],
    [
      'Arrow Up stops at the first option',
      at(0),
      'ArrowUp',
      { open: true, active: 0, prevent: true },
    ],
    ['Enter chooses', at(3), 'Enter', { open: false, active: 3, choose: 3, prevent: true }],
    ['Space chooses', at(0), ' ', { open: false, active: 0, choose: 0, prevent: true }],
    ['other keys pass', at(1), 'a', { open: true, active: 1, prevent: false }],
  ])('%s', (_, state, key, want) => {
    expect(rootKey(state, key, 3, 1)).toEqual(want);
  });
});
