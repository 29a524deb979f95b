import { describe, expect, it } from "vitest";
import { chromaSize, yuvToRgb } from "./yuvPlanes";

/** rgb = M · (yuv − offset), M column-major as the shader takes it. */
function convert(m: { matrix: Float32Array; offset: Float32Array }, y: number, u: number, v: number): number[] {
  const d = [y / 255 - m.offset[0], u / 255 - m.offset[1], v / 255 - m.offset[2]];
  return [0, 1, 2].map((r) => m.matrix[r] * d[0] + m.matrix[3 + r] * d[1] + m.matrix[6 + r] * d[2]);
}

describe("YUV to RGB", () => {
  it.each([
    // matrix, full range, height, Y U V, RGB (0–255)
    ["bt709", false, 1080, [235, 128, 128], [255, 255, 255]],
    ["bt709", false, 1080, [16, 128, 128], [0, 0, 0]],
    ["bt709", false, 1080, [63, 102, 240], [255, 0, 0]],
    ["bt709", false, 1080, [173, 42, 26], [0, 255, 0]],
    ["smpte170m", false, 480, [81, 90, 240], [255, 0, 0]],
    ["bt709", true, 1080, [54, 99, 255], [255, 0, 0]],
    [null, false, 1080, [63, 102, 240], [255, 0, 0]],
    [null, false, 480, [81, 90, 240], [255, 0, 0]],
  ] as const)("%s full=%s at %ip: %j → %j", (matrix, full, height, [y, u, v], rgb) => {
    const got = convert(yuvToRgb(matrix, full, height), y, u, v).map((c) => c * 255);
    for (let i = 0; i < 3; i++) expect(Math.abs(got[i] - rgb[i])).toBeLessThan(2.5);
  });

  it("sizes the chroma planes of each layout", () => {
    expect(chromaSize("I420", 321, 181)).toEqual({ width: 161, height: 91 });
    expect(chromaSize("NV12", 320, 180)).toEqual({ width: 160, height: 90 });
    expect(chromaSize("I422", 320, 180)).toEqual({ width: 160, height: 180 });
    expect(chromaSize("I444", 320, 180)).toEqual({ width: 320, height: 180 });
  });
});
