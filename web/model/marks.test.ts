import { describe, expect, test } from "vitest";
import { clearMarkIn, clearMarkOut, emptyMarks, marksAroundClips, marksToRange, setMarkIn, setMarkOut } from "./marks";

describe("marks", () => {
  test.each([
    ["in after the out clears the out", setMarkIn({ inFrame: null, outFrame: 20 }, 30), { inFrame: 30, outFrame: null }],
    ["in before the out keeps it", setMarkIn({ inFrame: null, outFrame: 20 }, 10), { inFrame: 10, outFrame: 20 }],
    ["in on the out is one frame", setMarkIn({ inFrame: null, outFrame: 20 }, 20), { inFrame: 20, outFrame: 20 }],
    ["out before the in clears the in", setMarkOut({ inFrame: 30, outFrame: null }, 10), { inFrame: null, outFrame: 10 }],
    ["out after the in keeps it", setMarkOut({ inFrame: 5, outFrame: null }, 10), { inFrame: 5, outFrame: 10 }],
    ["negative in is 0", setMarkIn(emptyMarks(), -3.6), { inFrame: 0, outFrame: null }],
    ["in rounds half up", setMarkIn(emptyMarks(), 4.5), { inFrame: 5, outFrame: null }],
    ["out rounds", setMarkOut(emptyMarks(), 7.49), { inFrame: null, outFrame: 7 }],
    ["clear in", clearMarkIn({ inFrame: 1, outFrame: 2 }), { inFrame: null, outFrame: 2 }],
    ["clear out", clearMarkOut({ inFrame: 1, outFrame: 2 }), { inFrame: 1, outFrame: null }],
    ["a frame that is not a number changes nothing", setMarkIn({ inFrame: 3, outFrame: 9 }, NaN), { inFrame: 3, outFrame: 9 }],
  ])("%s", (_n, got, expected) => {
    expect(got).toEqual(expected);
  });

  test("marksAroundClips spans the clips, out inclusive", () => {
    expect(marksAroundClips([])).toBeNull();
    expect(
      marksAroundClips([
        { recStart: 40, recDur: 10 },
        { recStart: 12, recDur: 3 },
      ]),
    ).toEqual({ inFrame: 12, outFrame: 49 });
  });

  test("marksToRange makes the out exclusive", () => {
    expect(marksToRange({ inFrame: 3, outFrame: 3 })).toEqual({ inFrame: 3, outFrameExcl: 4 });
    expect(marksToRange({ inFrame: null, outFrame: 3 })).toBeNull();
    expect(marksToRange({ inFrame: 3, outFrame: null })).toBeNull();
  });
});
