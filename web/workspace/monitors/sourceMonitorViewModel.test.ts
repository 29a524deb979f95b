import { describe, expect, it } from "vitest";
import { fittedPictureSize } from "./sourceMonitorViewModel";

describe("fittedPictureSize", () => {
  it.each([
    ["a wide area: fitted to its height", 1000, 300, 1920, 1080, { width: 533.3333333333334, height: 300 }],
    ["a tall area: fitted to its width", 480, 900, 1920, 1080, { width: 480, height: 270 }],
    ["an area larger than the clip: the clip's own size", 1600, 1200, 640, 360, { width: 640, height: 360 }],
    ["an area not laid out yet", 0, 0, 1920, 1080, null],
    ["a clip without a size", 800, 600, 0, 0, null],
  ])("%s", (_name, cw, ch, fw, fh, want) => {
    expect(fittedPictureSize(cw, ch, fw, fh)).toEqual(want);
  });
});
