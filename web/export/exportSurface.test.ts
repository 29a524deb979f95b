import { describe, expect, it, vi } from "vitest";

const made: { canvas: { width: number; height: number }; disposed: boolean; lost: boolean }[] = [];
const lost: unknown[] = [];
vi.mock("./compositor", () => ({
  exportCanvas: (width: number, height: number) => ({ width, height }),
  createCompositor: async (canvas: { width: number; height: number }) => {
    const c = { canvas, disposed: false, lost: false };
    made.push(c);
    return { render() {}, dispose: () => void (c.disposed = true), contextLost: () => c.lost, releaseFrames() {} };
  },
}));
vi.mock("../playback/compositor", () => ({ loseCanvasContext: (canvas: unknown) => void lost.push(canvas) }));

const { exportSurface } = await import("./exportSurface");

describe("export surfaces", () => {
  it("reuse one context per way up, give a second export its own, and let go of what they drop", async () => {
    const a = await exportSurface(1920, 1080);
    a.release();
    const b = await exportSurface(640, 360);
    // The same canvas and compositor, at the new export's size.
    expect(b.canvas).toBe(a.canvas);
    expect([b.canvas.width, b.canvas.height]).toEqual([640, 360]);
    // An export while b runs: a surface of its own, lost at its end.
    const c = await exportSurface(320, 180);
    expect(c.canvas).not.toBe(b.canvas);
    c.release();
    expect(lost).toEqual([c.canvas]);
    b.release();
    // Resting at the smallest size between exports.
    expect([a.canvas.width, a.canvas.height]).toEqual([1, 1]);

    // The other way up has its own; a kept surface whose context was lost is replaced and let go of.
    const flipped = await exportSurface(64, 64, { flipY: true });
    expect(flipped.canvas).not.toBe(a.canvas);
    flipped.release();
    made[0].lost = true;
    const d = await exportSurface(64, 64);
    expect(d.canvas).not.toBe(a.canvas);
    expect(made[0].disposed).toBe(true);
    expect(lost).toEqual([c.canvas, a.canvas]);
    d.release();
    expect(made).toHaveLength(4);
  });
});
