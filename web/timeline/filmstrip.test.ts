import { describe, expect, it } from "vitest";
import { filmBands, filmCellWidth, filmstripCells, headTailTiles, nearestFrameIndex, perforationXs, thinFrameLines } from "./filmstrip";
import { frameToScrubX, scrubXToFrame } from "./scrubBar";

describe("head and tail tiles", () => {
  const base = { clipLeftX: 10, clipRightX: 200, top: 2, height: 44, srcIn: 5, srcLast: 80, srcW: 1920, srcH: 1080, tail: true };

  it("upright tiles at the aspect ratio, 1 px inset, the tail at the right end", () => {
    const w = (42 * 16) / 9;
    expect(headTailTiles(base)).toEqual([
      { x: 11, y: 3, w, h: 42, srcFrame: 5 },
      { x: 199 - w, y: 3, w, h: 42, srcFrame: 80 },
    ]);
  });

  it.each([
    ["too narrow for two: the head only", { clipRightX: 10 + 2 * ((42 * 16) / 9) + 1.9 }, 1],
    ["just wide enough for two", { clipRightX: 10 + 2 * ((42 * 16) / 9) + 2 }, 2],
    ["head style", { tail: false }, 1],
    ["height minus 2 not positive", { height: 2 }, 0],
    ["empty clip", { clipRightX: 10 }, 0],
  ])("%s", (_name, change, count) => {
    expect(headTailTiles({ ...base, ...change }).length).toBe(count);
  });

  it("unknown sizes give square tiles", () => {
    expect(headTailTiles({ ...base, srcW: 0 })[0].w).toBe(42);
  });
});

describe("filmstrip", () => {
  it("bands from 26 px; cells as wide as the turned picture", () => {
    expect(filmBands(10, 25)).toBeNull();
    expect(filmBands(10, 26)).toEqual({ topY: 10, imageY: 16, imageH: 14, bottomY: 30, bandH: 6 });
    expect(filmCellWidth(32, 1920, 1080)).toBe(18);
    expect(filmCellWidth(32, 0, 1080)).toBe(32);
    expect(filmCellWidth(0, 1920, 1080)).toBe(0);
  });

  it("cells lie edge to edge from the clip's left and cover only the visible part", () => {
    const cells = filmstripCells({ clipLeftX: -100, clipRightX: 300, visibleL: 0, visibleR: 50, cellW: 18, pxPerFrame: 2, srcIn: 10 });
    expect(cells).toEqual([
      { x: -10, srcFrame: 55 },
      { x: 8, srcFrame: 64 },
      { x: 26, srcFrame: 73 },
      { x: 44, srcFrame: 82 },
    ]);
  });

  it.each([
    ["no cell width", { cellW: 0 }],
    ["no zoom", { pxPerFrame: 0 }],
    ["clip off screen", { clipLeftX: 60 }],
  ])("no cells with %s", (_name, change) => {
    expect(
      filmstripCells({ clipLeftX: 0, clipRightX: 100, visibleL: 0, visibleR: 50, cellW: 10, pxPerFrame: 1, srcIn: 0, ...change }),
    ).toEqual([]);
  });

  it("stops at the cell limit", () => {
    expect(filmstripCells({ clipLeftX: 0, clipRightX: 1e7, visibleL: 0, visibleR: 1e7, cellW: 1, pxPerFrame: 1, srcIn: 0 }).length).toBe(
      4096,
    );
    expect(
      filmstripCells({ clipLeftX: 0, clipRightX: 100, visibleL: 0, visibleR: 100, cellW: 1, pxPerFrame: 1, srcIn: 0, maxCells: 3 }).length,
    ).toBe(3);
  });

  it("perforations are phased on frame 0; frame lines thinned to 12 px", () => {
    expect(perforationXs(0, 40, 3)).toEqual([3, 13, 23, 33]);
    expect(perforationXs(-7, 14, -27)).toEqual([-7, 3, 13]);
    expect(perforationXs(0, 40, 3, 0)).toEqual([]);
    expect(perforationXs(10, 10, 0)).toEqual([]);
    expect(perforationXs(NaN, 10, 0)).toEqual([]);
    expect(thinFrameLines([0, 5, 11.9, 12, 20, 24, 40])).toEqual([0, 12, 24, 40]);
  });

  it.each([
    [[0, 24, 48], 12, 0],
    [[0, 24, 48], 13, 1],
    [[0, 24, 48], 100, 2],
    [[0, 24, 48], -5, 0],
    [[0, 24, 48], 36, 1],
    [[10], 3, 0],
    [[], 3, -1],
  ])("nearestFrameIndex(%j, %s) is %s", (frames, frame, index) => {
    expect(nearestFrameIndex(frames, frame)).toBe(index);
  });
});

describe("scrub bar mapping", () => {
  it("maps frames to x and a press at the right edge to the last frame", () => {
    expect(frameToScrubX(50, 100, 400)).toBe(200);
    expect(frameToScrubX(50, 0, 400)).toBe(0);
    expect([0, 2, 200, 399, 400, 500, -3].map((x) => scrubXToFrame(x, 100, 400))).toEqual([0, 1, 50, 99, 99, 99, 0]);
    expect(scrubXToFrame(10, 0, 400)).toBe(0);
    expect(scrubXToFrame(0.4, 100, 0)).toBe(40);
  });
});
