import { describe, expect, it } from "vitest";
import { blendOver, edgesOnPixels, gradeAffine, gradePixel, gradeUniforms } from "./grade";

const g = (over: object) => ({ exposure: 0, contrast: 1, saturation: 1, temperature: 0, tint: 0, ...over });

describe("grade reference", () => {
  it.each([
    ["no grade leaves the colour, clamped", [0.2, 0.5, 0.9], null, 1, [0.2, 0.5, 0.9, 1]],
    ["exposure +1 doubles before clamping", [0.2, 0.3, 0.6], g({ exposure: 1 }), 1, [0.4, 0.6, 1, 1]],
    ["temperature +100 warms by 100/333", [0.5, 0.5, 0.5], g({ temperature: 100 }), 1, [0.5 + 100 / 333, 0.5, 0.5 - 100 / 333, 1]],
    ["tint +100 raises green", [0.5, 0.5, 0.5], g({ tint: 100 }), 1, [0.5, 0.5 + 100 / 333, 0.5, 1]],
    ["contrast 2 spreads around mid-grey", [0.25, 0.5, 0.75], g({ contrast: 2 }), 1, [0, 0.5, 1, 1]],
    ["saturation 0 gives Rec. 709 luma", [1, 0, 0], g({ saturation: 0 }), 1, [0.2126, 0.2126, 0.2126, 1]],
    ["opacity premultiplies", [0.8, 0.4, 0.2], null, 0.5, [0.4, 0.2, 0.1, 0.5]],
    // No clamp before saturation: an over-exposed red still feeds the luma at 1.6.
    [
      "exposure beyond 1 reaches saturation unclamped",
      [0.8, 0, 0],
      g({ exposure: 1, saturation: 0 }),
      1,
      [0.2126 * 1.6, 0.2126 * 1.6, 0.2126 * 1.6, 1],
    ],
  ] as const)("%s", (_n, rgb, color, opacity, want) => {
    const got = gradePixel(rgb, color, opacity);
    got.forEach((v, i) => expect(v).toBeCloseTo(want[i], 6));
  });

  it("fills missing fields with neutral values", () => {
    expect(gradeUniforms({ exposure: 2 } as never)).toEqual({ exposure: 2, contrast: 1, saturation: 1, temperature: 0, tint: 0 });
    expect(gradeUniforms({ contrast: NaN } as never).contrast).toBe(1);
  });

  it("blends premultiplied over: opacity 0 leaves, 0.5 over black halves", () => {
    const under = [0.2, 0.4, 0.6, 1];
    expect(blendOver(gradePixel([1, 1, 1], null, 0), under)).toEqual(under);
    expect(blendOver(gradePixel([0.8, 0.6, 0.4], null, 0.5), [0, 0, 0, 1]).map((v) => +v.toFixed(6))).toEqual([0.4, 0.3, 0.2, 1]);
  });
});

describe("edgesOnPixels", () => {
  // Column-major quad-to-clip matrices: scale on the diagonal, offset in the last column.
  const m = (sx: number, sy: number, tx = 0, ty = 0, skew = 0) => [sx, skew, 0, 0, sy, 0, tx, ty, 1];
  it.each([
    ["the whole canvas", m(1, 1), 1920, 1080, true],
    ["scaled by 0.9 on Full HD (edges at 96 and 54)", m(0.9, 0.9), 1920, 1080, true],
    ["mirrored", m(-1, 1), 1920, 1080, true],
    ["moved by whole pixels", m(0.5, 0.5, 10 / 960, -20 / 540), 1920, 1080, true],
    ["an edge half a pixel in", m(0.5, 0.5), 81, 81, false],
    ["moved by half a pixel", m(0.9, 0.9, 0.5 / 960), 1920, 1080, false],
    ["rotated", m(0.866, 0.866, 0, 0, 0.5), 1920, 1080, false],
  ] as const)("%s", (_n, matrix, w, h, want) => {
    expect(edgesOnPixels(matrix, w, h)).toBe(want);
  });
});

describe("gradeAffine", () => {
  it("gives every step's colour in one affine step, beyond 0..1 before the clamp too", () => {
    const grades = [
      null,
      { exposure: 1 },
      { temperature: 100 },
      { tint: -60 },
      { contrast: 1.6 },
      { saturation: 0 },
      { exposure: 0.3, contrast: 1.1, saturation: 1.2, temperature: 10, tint: 0 },
      { exposure: -2, contrast: 0.4, saturation: 2.5, temperature: -80, tint: 45 },
    ];
    const colours: [number, number, number][] = [
      [0, 0, 0],
      [1, 1, 1],
      [0.8, 0.3, 0.1],
      [0.05, 0.5, 0.95],
    ];
    for (const color of grades) {
      const { matrix: m, offset: b } = gradeAffine(gradeUniforms(color));
      for (const c of colours) {
        const clamp = (v: number) => Math.min(1, Math.max(0, v));
        const got = [0, 1, 2].map((r) => clamp(m[r] * c[0] + m[3 + r] * c[1] + m[6 + r] * c[2] + b[r]));
        const want = gradePixel(c, color, 1).slice(0, 3);
        got.forEach((v, i) => expect(v, `${JSON.stringify(color)} ${c} channel ${i}`).toBeCloseTo(want[i], 5));
      }
    }
  });
});
