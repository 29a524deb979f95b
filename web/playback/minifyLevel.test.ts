import { describe, expect, it } from "vitest";
import { layerPlacement } from "../model/displayBox";
import { normalizeTransform } from "../model/transform";
import { minifyLevel } from "./compositor";

describe("minifyLevel: the mip level a monitor samples a layer from", () => {
  const level = (w: number, h: number, canvas: [number, number], transform: { rotation?: number; scaleX?: number; scaleY?: number }) => {
    const { rotation, ...rest } = transform;
    const placed = layerPlacement({ width: w, height: h, rotation }, 1920, 1080, normalizeTransform({ fit: "letterbox", ...rest }));
    return minifyLevel(w, h, placed, ...canvas);
  };
  it.each([
    ["1080p at its own size", 1920, 1080, [1920, 1080], {}, 0],
    ["1080p in a default program monitor (2.2 texels a pixel)", 1920, 1080, [876, 493], {}, 0],
    ["its chroma there", 960, 540, [876, 493], {}, 0],
    ["1080p at 3.5 texels a pixel: one level down", 1920, 1080, [548, 308], {}, 1],
    ["1080p at 5 texels a pixel: two levels down", 1920, 1080, [384, 216], {}, 2],
    ["a picture in picture at 0.28 of the frame", 1920, 1080, [876, 493], { scaleX: 0.28, scaleY: 0.28 }, 2],
    ["media turned a quarter, fitted upright", 1920, 1080, [876, 493], { rotation: 90 }, 1],
    ["a small texture is not taken past its last level", 8, 2, [1, 1], {}, 1],
  ] as const)("%s", (_name, w, h, canvas, transform, want) => {
    expect(level(w, h, [canvas[0], canvas[1]], transform)).toBe(want);
  });
});
