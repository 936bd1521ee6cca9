import { describe, expect, it } from 'vitest';
import { isKept } from './keep';

describe('isKept', () => {
  it('holds at and below a kept folder only', () => {
    const kept = ['/h/proj', '/'];
    expect(isKept(['/h/proj'], '/h/proj')).toBe(true);
    expect(isKept(['/h/proj'], '/h/proj/node_modules')).toBe(true);
    expect(isKept(['/h/proj'], '/h/project')).toBe(false);
    expect(isKept(kept, '/anything')).toBe(true);
    expect(isKept([], '/h')).toBe(false);
  });
});
