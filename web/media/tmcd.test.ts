import { expect, test } from "vitest";
import { formatTmcdTimecode, readTmcdTimecode } from "./tmcd";

function payload(flags: number, fps: number): Uint8Array {
  const p = new Uint8Array(20);
  const v = new DataView(p.buffer);
  v.setUint32(4, flags);
  v.setUint32(8, fps * 1000);
  v.setUint32(12, 1000);
  p[16] = fps;
  return p;
}
const frame = (n: number): Uint8Array => new Uint8Array([n >>> 24, (n >> 16) & 255, (n >> 8) & 255, n & 255]);

test.each([
  [1, 30, 1800, "00:01:00;02"],
  [1, 30, 17982, "00:10:00;00"],
  [1, 30, 0, "00:00:00;00"],
  [1, 30, 1799, "00:00:59;29"],
  [1, 60, 3600, "00:01:00;04"],
  [1, 60, 3599, "00:00:59;59"],
  [0, 25, 90000, "01:00:00:00"],
  [0, 25, 25 * 86400 + 1, "00:00:00:01"],
  [0, 24, 0xffffffff, formatTmcdTimecode(0xffffffff % (24 * 86400), 24, false)],
])("flags %s, %s fps, frame %s → %s", (flags, fps, start, text) => {
  expect(readTmcdTimecode(payload(flags, fps), frame(start))).toBe(text);
});

test("missing or short parts give no timecode", () => {
  expect(readTmcdTimecode(null, frame(0))).toBeNull();
  expect(readTmcdTimecode(payload(0, 25).subarray(0, 16), frame(0))).toBeNull();
  expect(readTmcdTimecode(payload(0, 25), new Uint8Array(3))).toBeNull();
  expect(readTmcdTimecode(payload(0, 0), frame(0))).toBeNull();
});
