import { describe, expect, it } from "vitest";
import { dragFraming, type DragKind } from "./viewerOverlayModel";
import type { Transform } from "../../model";

const t0 = { positionX: 0.1, positionY: -0.2, scaleX: 0.5, scaleY: 0.25, rotation: 0 } as Transform;
const p0 = { x: 0, y: 0 };

describe("a handle drag's framing", () => {
  it.each<[string, DragKind, number, number, boolean, Partial<Transform>]>([
    ["a move adds the pointer's travel", { kind: "move" }, 0.3, 0.1, false, { positionX: 0.4, positionY: -0.1 }],
    // The top-right corner scales about the bottom-left one, (-0.4, -0.45).
    [
      "a corner scales about the opposite corner",
      { kind: "corner", cx: 1, cy: 1 },
      0.6,
      0.55,
      false,
      { positionX: 0.1, positionY: 0.05, scaleX: 0.5, scaleY: 0.5 },
    ],
    ["the knob turns about the centre", { kind: "rotate" }, 0.1 + Math.sin(0.4), -0.2 + Math.cos(0.4), false, { rotation: 23 }],
    ["Shift snaps the turn to 15°", { kind: "rotate" }, 0.1 + Math.sin(0.4), -0.2 + Math.cos(0.4), true, { rotation: 30 }],
  ])("%s", (_name, drag, x, y, shift, framing) => {
    const got = dragFraming(drag, t0, p0, x, y, shift);
    for (const [k, v] of Object.entries(framing)) expect(got[k as keyof Transform]).toBeCloseTo(v as number, 9);
    expect(Object.keys(got).sort()).toEqual(Object.keys(framing).sort());
  });
});
