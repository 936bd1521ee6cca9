import { describe, expect, it } from 'vitest';
import { Tween, type Clock } from './tween.svelte';

/** A clock whose frames run only when the test says so. */
class FakeClock implements Clock {
  t = 0;
  private pending = new Map<number, () => void>();
  private next = 1;
  now = () => this.t;
  frame = (cb: () => void) => {
    this.pending.set(this.next, cb);
    return this.next++;
  };
  cancel = (id: number) => void this.pending.delete(id);
  advance(ms: number) {
    this.t += ms;
    const due = [...this.pending.values()];
    this.pending.clear();
    due.forEach((cb) => cb());
  }
  get waiting() {
    return this.pending.size;
  }
}

describe('Tween', () => {
  it('moves linearly to a higher target over 750 ms', () => {
    const c = new FakeClock();
    const t = new Tween(c);
    t.set(1000);
    c.advance(375);
    expect(t.value).toBe(500);
    c.advance(375);
    expect(t.value).toBe(1000);
    expect(c.waiting).toBe(0);
  });

  it('restarts from where it stands on a new target', () => {
    const c = new FakeClock();
    const t = new Tween(c);
    t.set(1000);
    c.advance(375);
    t.set(2000);
    c.advance(375);
    expect(t.value).toBe(1250);
    c.advance(375);
    expect(t.value).toBe(2000);
  });

  it('jumps down at once and stops moving', () => {
    const c = new FakeClock();
    const t = new Tween(c);
    t.set(1000);
    c.advance(750);
    t.set(2000);
    c.advance(100);
    t.set(30);
    expect(t.value).toBe(30);
    expect(c.waiting).toBe(0);
  });

  it('rounds what it shows and leaves no frame behind when stopped', () => {
    const c = new FakeClock();
    const t = new Tween(c);
    t.set(3);
    c.advance(100);
    expect(Number.isInteger(t.value)).toBe(true);
    t.stop();
    expect(c.waiting).toBe(0);
  });
});
