// Presentation-time tables of variable-rate media: one time in seconds per
// source frame. Lookups need ascending order; a sorted copy is cached per
// table array, since tables are replaced, never changed in place.

const sortedCache = new WeakMap<readonly number[], number[]>();

export function sortedFrameTable(ptsTable: readonly number[]): number[] {
  return [...ptsTable].sort((a, b) => a - b);
}

/** The ascending table, sorted once per table array. */
export function sortedTableOf(ptsTable: readonly number[]): number[] {
  let sorted = sortedCache.get(ptsTable);
  if (!sorted) {
    sorted = sortedFrameTable(ptsTable);
    sortedCache.set(ptsTable, sorted);
  }
  return sorted;
}

export function timeOfFrame(frame: number, table: readonly number[]): number {
  if (table.length === 0) throw new RangeError("empty frame table");
  const i = Math.min(Math.max(frame, 0), table.length - 1);
  return table[Math.trunc(i)];
}

/** The frame whose time is nearest; a tie goes to the earlier frame. */
export function frameNearestTime(seconds: number, table: readonly number[]): number {
  if (table.length === 0) throw new RangeError("empty frame table");
  let lo = 0;
  let hi = table.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (table[mid] >= seconds) hi = mid;
    else lo = mid + 1;
  }
  if (lo === 0) return 0;
  if (lo === table.length) return table.length - 1;
  return seconds - table[lo - 1] <= table[lo] - seconds ? lo - 1 : lo;
}
