import { describe, expect, test } from "vitest";
import { EdlError } from "./errors";
import { formatTimecode, parseTimecode } from "./timecode";

const r24 = { num: 24, den: 1 };
const r25 = { num: 25, den: 1 };
const r2997 = { num: 30000, den: 1001 };
const r5994 = { num: 60000, den: 1001 };

describe("formatTimecode", () => {
  test.each([
    // [frames, rate, drop, text]
    [0, r24, false, "00:00:00:00"],
    [1.9, r24, false, "00:00:00:01"],
    [-1.9, r24, false, "23:59:59:23"],
    [-1, r24, false, "23:59:59:23"],
    [24 * 86400, r24, false, "00:00:00:00"],
    [24 * 86400 + 25, r24, false, "00:00:01:01"],
    [90000, r25, false, "01:00:00:00"],
    [1799, r2997, false, "00:00:59:29"],
    [1800, r2997, false, "00:01:00:00"],
    [1799, r2997, true, "00:00:59;29"],
    [1800, r2997, true, "00:01:00;02"],
    [17982, r2997, true, "00:10:00;00"],
    [17981, r2997, true, "00:09:59;29"],
    [107892, r2997, true, "01:00:00;00"],
    [3600, r5994, true, "00:01:00;04"],
    [3599, r5994, true, "00:00:59;59"],
    [35964, r5994, true, "00:10:00;00"],
    [1800, { num: 30, den: 1 }, true, "00:01:00;02"],
    [3600, { num: 60, den: 1 }, true, "00:01:00;04"],
    // A drop-frame day is 144 ten-minute blocks; frame −1 is the day's last label.
    [-1, r2997, true, "23:59:59;29"],
    [17982 * 144, r2997, true, "00:00:00;00"],
    [-1, r5994, true, "23:59:59;59"],
  ])("%d at %j drop=%s → %s", (frames, rate, drop, text) => {
    expect(formatTimecode(frames, rate, drop)).toBe(text);
  });

  test.each([
    [r25, 25],
    [r24, 24],
    [{ num: 24000, den: 1001 }, 24],
    [{ num: 50, den: 1 }, 50],
  ])("drop frame at %j throws for n = %d", (rate, n) => {
    const call = () => formatTimecode(0, rate, true);
    expect(call).toThrowError(new EdlError("DROPFRAME_INVALID_RATE", `drop-frame is only valid at 30/60 fps, not ${n}`));
    try {
      call();
    } catch (e) {
      expect(e).toBeInstanceOf(EdlError);
      expect((e as EdlError).name).toBe("EdlError");
      expect((e as EdlError).code).toBe("DROPFRAME_INVALID_RATE");
      expect((e as EdlError).clipId).toBeUndefined();
    }
  });

  test("every drop-frame label round-trips over the first two hours at 29.97", () => {
    for (let f = 0; f < 2 * 107892; f += 7) {
      expect(parseTimecode(formatTimecode(f, r2997, true), r2997)).toBe(f);
    }
  });
});

describe("parseTimecode", () => {
  test.each([
    ["00:00:00:00", r24, 0],
    ["0:00:01:00", r24, 24],
    ["00:75:00:00", r24, 75 * 60 * 24],
    ["00:00:99:00", r24, 99 * 24],
    ["01:00:00:00", r25, 90000],
    ["00:00:01:023", r24, 47],
    ["00:01:00;02", r2997, 1800],
    ["01:00:00;00", r2997, 107892],
    ["00:01:00;00", r2997, 1798], // a dropped label is not rejected
    ["00:10:00;00", r2997, 17982],
    ["00:01:00;04", r5994, 3600],
    ["00:01:00:00", r2997, 1800], // ":" means non-drop whatever the rate
    ["00:01:00;02", { num: 30, den: 1 }, 1800],
  ])("%s at %j → %d", (text, rate, frames) => {
    expect(parseTimecode(text, rate)).toBe(frames);
  });

  test.each([
    ["00:00:01.00", r24, "BAD_TIMECODE", 'not a SMPTE timecode: "00:00:01.00"'],
    ["00:00:01:5", r24, "BAD_TIMECODE", 'not a SMPTE timecode: "00:00:01:5"'],
    ["000:00:01:05", r24, "BAD_TIMECODE", 'not a SMPTE timecode: "000:00:01:05"'],
    [" 00:00:01:05", r24, "BAD_TIMECODE", 'not a SMPTE timecode: " 00:00:01:05"'],
    ["00:00:01:0500", r24, "BAD_TIMECODE", 'not a SMPTE timecode: "00:00:01:0500"'],
    ["", r24, "BAD_TIMECODE", 'not a SMPTE timecode: ""'],
    ["00:00:01:24", r24, "BAD_TIMECODE", "frame field 24 >= 24fps"],
    ["00:00:01:030", r2997, "BAD_TIMECODE", "frame field 30 >= 30fps"],
    ["00:00:01;00", r25, "DROPFRAME_INVALID_RATE", "drop-frame is only valid at 30/60 fps, not 25"],
    // The rate check comes before the frame field check.
    ["00:00:01;99", r24, "DROPFRAME_INVALID_RATE", "drop-frame is only valid at 30/60 fps, not 24"],
  ])("%j at %j fails with %s", (text, rate, code, message) => {
    try {
      parseTimecode(text, rate);
      expect.unreachable();
    } catch (e) {
      expect(e).toBeInstanceOf(EdlError);
      expect((e as EdlError).code).toBe(code);
      expect((e as EdlError).message).toBe(message);
    }
  });
});
