// An animated counter: moves linearly to each new target over 750 ms on
// animation frames, and jumps at once to a target below the value shown (a
// restarted scan counts from its new, smaller numbers instead of counting
// down). A new target during a move restarts it from where it stands.
// Single-threaded; `stop` cancels the pending frame and must be called when
// the view that shows the counter goes away.

import { untrack } from 'svelte';

export const TWEEN_MS = 750;

export interface Clock {
  now(): number;
  frame(cb: () => void): number;
  cancel(id: number): void;
}

const browserClock: Clock = {
  now: () => performance.now(),
  frame: (cb) => requestAnimationFrame(cb),
  cancel: (id) => cancelAnimationFrame(id),
};

export class Tween {
  /** The exact value on screen now; read `value` for the rounded one. */
  shown = $state(0);
  value = $derived(Math.round(this.shown));

  #from = 0;
  #to = 0;
  #start = 0;
  #frame: number | null = null;
  #clock: Clock;

  constructor(clock: Clock = browserClock) {
    this.#clock = clock;
  }

  /** Safe to call from an effect: the value shown is not read as a dependency. */
  set(target: number): void {
    untrack(() => this.#set(target));
  }

  #set(target: number): void {
    const t = Number.isFinite(target) ? target : 0;
    if (t < this.shown) {
      this.#cancel();
      this.#to = t;
      this.shown = t;
      return;
    }
    if (t === this.#to && (this.#frame !== null || t === this.shown)) return;
    this.#from = this.shown;
    this.#to = t;
    this.#start = this.#clock.now();
    if (this.#frame === null) this.#frame = this.#clock.frame(this.#tick);
  }

  stop(): void {
    this.#cancel();
  }

  #tick = (): void => {
    this.#frame = null;
    const p = Math.min(1, (this.#clock.now() - this.#start) / TWEEN_MS);
    this.shown = this.#from + (this.#to - this.#from) * p;
    if (p < 1) this.#frame = this.#clock.frame(this.#tick);
  };

  #cancel(): void {
    if (this.#frame !== null) this.#clock.cancel(this.#frame);
    this.#frame = null;
  }
}
