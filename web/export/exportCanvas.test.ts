// @vitest-environment jsdom
// The export's drawing surface: WebKit's OffscreenCanvas has no WebGL2 on the
// page's thread, so exports fall back to a detached canvas element there.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MediaPool } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import type { SourceManager } from "../store/ports";

const drawnOn: unknown[] = [];
const drawnAt: number[][] = [];
vi.mock("./compositor", async (actual) => ({
  ...(await actual<typeof import("./compositor")>()),
  createCompositor: async (canvas: HTMLCanvasElement) => {
    drawnOn.push(canvas);
    return { render: () => void drawnAt.push([canvas.width, canvas.height]), dispose() {} };
  },
}));

const { canvasBlob, exportCanvas } = await import("./compositor");
const { renderStills } = await import("./inPage");

const asked: unknown[] = [];
function offscreenWith(webgl2: boolean) {
  return class {
    constructor(
      readonly width: number,
      readonly height: number,
    ) {}
    getContext(kind: string, options: unknown) {
      asked.push(["offscreen", kind, options]);
      return kind === "webgl2" && webgl2 ? {} : null;
    }
    async convertToBlob(o: ImageEncodeOptions) {
      return new Blob(["offscreen"], { type: o.type });
    }
  };
}

let toBlob: ReturnType<typeof vi.fn>;
beforeEach(() => {
  drawnOn.length = 0;
  asked.length = 0;
  HTMLCanvasElement.prototype.getContext = vi.fn((kind: string, options: unknown) => {
    asked.push(["element", kind, options]);
    return null;
  }) as unknown as HTMLCanvasElement["getContext"];
  toBlob = vi.fn((done: BlobCallback, type?: string) => done(new Blob(["element"], { type })));
  HTMLCanvasElement.prototype.toBlob = toBlob as unknown as HTMLCanvasElement["toBlob"];
});
afterEach(() => vi.unstubAllGlobals());

describe("exportCanvas", () => {
  it.each([
    ["an OffscreenCanvas with WebGL2", offscreenWith(true), "offscreen"],
    ["an OffscreenCanvas without WebGL2", offscreenWith(false), "element"],
    ["no OffscreenCanvas", undefined, "element"],
  ])("with %s draws on the %s", async (_, Offscreen, kind) => {
    vi.stubGlobal("OffscreenCanvas", Offscreen);
    const canvas = exportCanvas(640, 360);
    expect(canvas instanceof HTMLCanvasElement ? "element" : "offscreen").toBe(kind);
    expect([canvas.width, canvas.height]).toEqual([640, 360]);
    // The compositor is handed a single-sampled WebGL2 context, whichever canvas it is.
    const single = { alpha: false, desynchronized: true, antialias: false };
    expect(asked.at(-1)).toEqual([kind, "webgl2", single]);
    const blob = await canvasBlob(canvas, { type: "image/jpeg", quality: 0.8 });
    expect([await blob.text(), blob.type]).toEqual([kind, "image/jpeg"]);
  });

  it("fails a canvas element that gives no image", async () => {
    vi.stubGlobal("OffscreenCanvas", undefined);
    toBlob.mockImplementation((done: BlobCallback) => done(null));
    await expect(canvasBlob(exportCanvas(8, 8), { type: "image/png" })).rejects.toThrow("the frame could not be encoded");
  });
});

describe("stills where OffscreenCanvas has no WebGL2", () => {
  it("composite on a canvas element of the format's size and encode through toBlob", async () => {
    vi.stubGlobal("OffscreenCanvas", offscreenWith(false));
    const doc = parseTimeline("V1: A0-60#c");
    doc.settings = { ...doc.settings, width: 320, height: 180 };
    const pool = new MediaPool();
    pool.add({
      id: "c",
      info: {
        durationSec: 3,
        hasVideo: true,
        hasAudio: false,
        width: 320,
        height: 180,
        frameRate: { num: 30, den: 1 },
        isVfr: false,
        nbFrames: 90,
      },
      ptsTable: null,
    });
    const image = {} as TexImageSource;
    const source = { width: 320, height: 180, totalFrames: 90, getFrame: async () => image, release: () => {} };
    const stills = await renderStills({
      doc,
      pool,
      sources: { get: async () => source } as unknown as SourceManager,
      rotationOf: () => 0,
      deliverable: null,
      frames: [0, 12],
      onProgress: () => {},
      signal: new AbortController().signal,
    });
    expect(drawnOn).toHaveLength(1);
    expect(drawnOn[0]).toBeInstanceOf(HTMLCanvasElement);
    expect(drawnAt).toEqual([
      [320, 180],
      [320, 180],
    ]);
    expect(await Promise.all(stills.map(async (s) => [s.frame, s.blob.type, await s.blob.text()]))).toEqual([
      [0, "image/png", "element"],
      [12, "image/png", "element"],
    ]);
  });
});
