import { describe, expect, it } from "vitest";
import { UNDO_LIMIT, UndoHistory } from "./undoHistory";

function undoAll(h: UndoHistory<number>): number[] {
  const seen: number[] = [];
  while (h.undo()) seen.push(h.current);
  return seen;
}

describe("UndoHistory", () => {
  it("keeps at most 200 past states", () => {
    const h = new UndoHistory(0);
    for (let i = 1; i <= 201; i++) h.record(i);
    expect(h.depth).toBe(UNDO_LIMIT);
    const seen = undoAll(h);
    expect(seen).toHaveLength(200);
    expect(seen.at(-1)).toBe(1);
    expect(h.undo()).toBe(false);
  });

  it("a limit below 1 keeps one past state", () => {
    const h = new UndoHistory(0, undefined, 0);
    h.record(1);
    h.record(2);
    expect(undoAll(h)).toEqual([1]);
  });

  it.each([
    [
      "a normal step then three coalescing ones",
      [
        [1, false],
        [2, true],
        [3, true],
        [4, true],
      ],
      [1, 0],
    ],
    [
      "coalescing then normal: two steps",
      [
        [1, true],
        [2, true],
        [3, false],
      ],
      [2, 0],
    ],
    [
      "two coalescing runs back to back form one step",
      [
        [1, true],
        [2, true],
        [3, true],
      ],
      [0],
    ],
    [
      "a normal step between coalescing ones",
      [
        [1, true],
        [2, false],
        [3, true],
      ],
      [2, 1, 0],
    ],
  ] as const)("%s", (_, records, undone) => {
    const h = new UndoHistory(0);
    for (const [state, coalesce] of records) h.record(state, coalesce);
    expect(undoAll(h)).toEqual(undone);
  });

  it("an undo ends a coalescing run, and a coalescing record empties the redo list", () => {
    const h = new UndoHistory(0);
    h.record(1, true);
    h.record(2, true);
    h.undo();
    expect(h.canRedo).toBe(true);
    h.record(3, true);
    expect(h.canRedo).toBe(false);
    h.record(4, true);
    expect(undoAll(h)).toEqual([0]);
  });

  it("redo moves states back without copying or trimming", () => {
    let copies = 0;
    const h = new UndoHistory({ v: 0 }, (s) => (copies++, { ...s }), 1);
    h.record({ v: 1 });
    h.record({ v: 2 });
    const two = h.current;
    h.undo();
    h.undo();
    expect(h.current.v).toBe(1);
    expect(h.redo()).toBe(true);
    expect(h.current).toBe(two);
    expect(h.redo()).toBe(false);
    expect(copies).toBe(3);
  });
});
