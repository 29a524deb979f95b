// Undo history: whole states, not differences. A coalescing record merges
// into the step before it when that step was also recorded with coalescing
// and no undo or redo came between.
export const UNDO_LIMIT = 200;

export class UndoHistory<S> {
  past: S[] = [];
  future: S[] = [];
  current: S;
  lastCoalescing = false;
  readonly cloneState: (state: S) => S;
  readonly limit: number;

  constructor(initial: S, cloneState: (state: S) => S = (s) => s, limit: number = UNDO_LIMIT) {
    this.cloneState = cloneState;
    this.limit = Math.max(1, limit);
    this.current = cloneState(initial);
  }

  get depth(): number {
    return this.past.length;
  }

  get canUndo(): boolean {
    return this.past.length > 0;
  }

  get canRedo(): boolean {
    return this.future.length > 0;
  }

  record(state: S, coalesce = false): void {
    if (!(coalesce && this.lastCoalescing)) {
      this.past.push(this.current);
      if (this.past.length > this.limit) this.past.splice(0, this.past.length - this.limit);
    }
    this.current = this.cloneState(state);
    this.future = [];
    this.lastCoalescing = coalesce;
  }

  undo(): boolean {
    const prev = this.past.pop();
    if (prev === undefined) return false;
    this.future.push(this.current);
    this.current = prev;
    this.lastCoalescing = false;
    return true;
  }

  redo(): boolean {
    const next = this.future.pop();
    if (next === undefined) return false;
    this.past.push(this.current);
    this.current = next;
    this.lastCoalescing = false;
    return true;
  }
}
