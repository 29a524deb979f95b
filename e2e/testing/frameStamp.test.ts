// The burnt-in frame number reads back from a scaled, graded picture, and a
// row that holds no whole stamp reads as none.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, it } from "vitest";

import { readStamp, STAMP_BAND, stampFilter } from "./frameStamp";
import { ffmpegRaw, makeClip } from "./media";

it("reads every frame's number back from ffmpeg's decode of the stamped clip, shown smaller and graded", () => {
  const dir = mkdtempSync(join(tmpdir(), "sw-stamp-"));
  try {
    const clip = join(dir, "stamped.mp4");
    const frames = 70;
    makeClip(clip, { width: 640, height: 360, rate: 30, seconds: frames / 30, filterComplex: stampFilter(640, 360), preset: "veryfast" });
    // Shown at 437 px wide (an odd scale), brighter and with more contrast, as a graded monitor shows it.
    const width = 437;
    const row = Math.round(246 * STAMP_BAND * 0.5);
    const raw = ffmpegRaw(clip, ["-vf", `scale=${width}:246,eq=brightness=0.06:contrast=1.1,crop=${width}:2:0:${row},format=gray`]);
    const read: (number | null)[] = [];
    for (let i = 0; i + width * 2 <= raw.length; i += width * 2)
      read.push(readStamp(new Uint8Array(raw.buffer, raw.byteOffset + i, width), width));
    expect(read).toEqual(Array.from({ length: frames }, (_, n) => n));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

it("reads no number from a row without a whole stamp", () => {
  const width = 120;
  const grey = new Uint8Array(width).fill(128);
  const black = new Uint8Array(width).fill(16);
  // All cells dark: even parity, so not a stamp of frame 0.
  expect([readStamp(grey, width), readStamp(black, width)]).toEqual([null, null]);
  // Frame 5 with its parity cell, then the same with a torn cell.
  const five = new Uint8Array(width).fill(16);
  for (const c of [0, 2, 11]) five.fill(235, c * 10, c * 10 + 10);
  expect(readStamp(five, width)).toBe(5);
  five.fill(235, 30, 35);
  expect(readStamp(five, width)).toBeNull();
});
