import { describe, expect, it } from "vitest";
import { chromaSize, interleaveChroma, yuvToRgb, type YuvPlanes } from "./yuvPlanes";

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

describe("interleaveChroma", () => {
  // 5×3 I420 with padded rows: Y stride 8, chroma 3×2 with stride 4 (the pad bytes are 0xEE).
  const planes = (): YuvPlanes => {
    const data = new Uint8Array(8 * 3 + 4 * 2 * 2).fill(0xee);
    for (let y = 0; y < 3; y++) for (let x = 0; x < 5; x++) data[y * 8 + x] = 10 * y + x;
    for (let y = 0; y < 2; y++)
      for (let x = 0; x < 3; x++) {
        data[24 + y * 4 + x] = 100 + 10 * y + x;
        data[32 + y * 4 + x] = 200 + 10 * y + x;
      }
    return {
      format: "I420",
      width: 5,
      height: 3,
      data,
      layout: [
        { offset: 0, stride: 8 },
        { offset: 24, stride: 4 },
        { offset: 32, stride: 4 },
      ],
      ...yuvToRgb("bt709", false, 3),
    };
  };

  it("puts U and V side by side over the planes' space, rows packed, luma untouched", () => {
    const p = planes();
    const luma = p.data.slice(0, 24);
    const got = interleaveChroma(p, new Uint8Array(12));
    expect(got.format).toBe("NV12");
    expect(got.layout).toEqual([
      { offset: 0, stride: 8 },
      { offset: 24, stride: 6 },
    ]);
    expect([...got.data.subarray(24, 36)]).toEqual([100, 200, 101, 201, 102, 202, 110, 210, 111, 211, 112, 212]);
    expect(got.data.subarray(0, 24)).toEqual(luma);
  });

  it("leaves other formats, and a scratch buffer too small, as they are", () => {
    const small = planes();
    expect(interleaveChroma(small, new Uint8Array(11))).toBe(small);
    const nv12 = { ...planes(), format: "NV12" as const };
    expect(interleaveChroma(nv12, new Uint8Array(12))).toBe(nv12);
  });
});
