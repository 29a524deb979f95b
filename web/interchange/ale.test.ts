import { describe, expect, it } from "vitest";
import { aleFps, mediaToAle } from "./ale";
import { clip, makeDoc, meta, videoInfo, writerInput } from "./testing/fixture";

const codes = (ws: Array<{ code: string; subject?: string }>) => ws.map((w) => (w.subject ? `${w.code} ${w.subject}` : w.code));

describe("mediaToAle", () => {
  it("writes heading, columns and an empty Data section without media", () => {
    const r = mediaToAle(writerInput(makeDoc({ settings: { height: 720, audioSampleRate: 44100 }, metas: {} })));
    expect(r.text).toBe(
      "Heading\r\nFIELD_DELIM\tTABS\r\nVIDEO_FORMAT\t720\r\nAUDIO_FORMAT\t44.1kHz\r\nFPS\t24\r\n\r\nColumn\r\n" +
        "Name\tTape\tStart\tEnd\tDuration\tTracks\tSource File\r\n\r\nData\r\n",
    );
    expect(r.warnings).toEqual([
      { code: "MEDIA_UNRESOLVED", message: "the sequence references no media; the ALE has an empty Data section" },
    ]);
  });

  it("cleans values, cuts long ones and keeps hyphens in tapes", () => {
    const long = "/" + "x".repeat(299);
    const r = mediaToAle(
      writerInput(
        makeDoc({
          metas: {
            a: meta("tab\there", videoInfo(), { reel: "A001-B", path: long }),
            b: meta("b", videoInfo(), { reel: "R".repeat(40), extra: { Scene: "1\r\n2" } }),
          },
        }),
      ),
    );
    const rows = r.text
      .split("\r\n")
      .slice(10, 12)
      .map((l) => l.split("\t"));
    expect(rows[0][0]).toBe("tab here");
    expect(rows[0][1]).toBe("A001-B");
    expect(rows[0][6]).toBe(long.slice(0, 247) + "...");
    expect(rows[1][1]).toBe("R".repeat(32));
    expect(rows[1][7]).toBe("1 2");
    expect(r.text.split("\r\n")[7]).toBe("Name\tTape\tStart\tEnd\tDuration\tTracks\tSource File\tScene");
    expect(codes(r.warnings)).toEqual(["NAME_SANITIZED a", "REEL_TRUNCATED b", "NAME_SANITIZED b"]);
    expect(r.warnings[0].message).toBe('tab or newline in "a" replaced with a space (ALE has no escaping)');
    expect(r.warnings[1].message).toBe(
      `reel "${"R".repeat(40)}" written as "${"R".repeat(32)}" (Avid tape names are alphanumeric, max 32)`,
    );
    const longOnly = mediaToAle(writerInput(makeDoc({ metas: { l: meta("l", videoInfo(), { reel: "L", path: long }) } })));
    expect(longOnly.warnings).toEqual([
      { code: "NAME_SANITIZED", message: 'a 300-character value on "l" was cut to 250; longer fields crash Media Composer', subject: "l" },
    ]);
  });

  it("writes every row at the ALE's rate, drop-frame in a drop-frame sequence", () => {
    const ntsc = { num: 30000, den: 1001 };
    const f = makeDoc({
      settings: { frameRate: ntsc, dropFrame: true },
      metas: {
        n: meta("n", videoInfo({ frameRate: ntsc, nbFrames: 1800 }), { reel: "N", sourceTcFrames: 1800 }),
        f: meta("f", videoInfo({ frameRate: { num: 24000, den: 1001 }, nbFrames: 1440 }), { reel: "F" }),
        p: meta("p", videoInfo({ frameRate: { num: 25, den: 1 }, nbFrames: null, durationSec: 2 }), { reel: "P", path: "" }),
        s: meta("s", videoInfo({ hasVideo: false, hasAudio: true }), { reel: "S" }),
      },
      clips: [clip("c", "V1", "n", 0, 10)],
      markers: [{ id: "k", frame: 0, label: "", color: "#FFFFFF" }],
    });
    const r = mediaToAle(writerInput(f));
    const rows = r.text
      .split("\r\n")
      .slice(10, 14)
      .map((l) => l.split("\t").slice(2, 6).join(" "));
    expect(rows).toEqual([
      "00:01:00;02 00:02:00;04 00:01:00;02 VA1A2",
      // 1440 frames of 23.976, 2 s of 25 fps and 20 s of 24 fps (599.4 frames) counted at 29.97.
      "00:00:00;00 00:01:00;02 00:01:00;02 VA1A2",
      "00:00:00;00 00:00:02;00 00:00:02;00 VA1A2",
      "00:00:00;00 00:00:19;29 00:00:19;29 A1A2",
    ]);
    expect(r.text).toContain("FPS\t29.97\r\n");
    expect(codes(r.warnings)).toEqual(["MIXED_RATES f", "MEDIA_UNRESOLVED p", "MIXED_RATES p", "MIXED_RATES s", "UNSUPPORTED_FEATURE"]);
    expect(r.warnings.at(-1)!.message).toBe(
      "ALE carries bin metadata only — the timeline (1 clip(s), 1 marker(s)) is not in this file. Pair it with an EDL or an AAF for the cut.",
    );
  });

  it.each([
    [{ num: 24, den: 1 }, "24"],
    [{ num: 24000, den: 1001 }, "23.976"],
    [{ num: 30000, den: 1001 }, "29.97"],
    [{ num: 60000, den: 1001 }, "59.94"],
  ])("aleFps(%j) = %s", (rate, text) => {
    expect(aleFps(rate)).toBe(text);
  });
});
