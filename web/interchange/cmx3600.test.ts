import { describe, expect, it } from "vitest";
import { flattenVideoRuns, sanitizeEdlText, sequenceToCmx3600 } from "./cmx3600";
import { clip, makeDoc, meta, track, transition, videoInfo, writerInput, type Fixture } from "./testing/fixture";
import { edlClips, readEdl } from "./testing/edlReader";
import type { ExportTarget } from "./types";

const codes = (ws: Array<{ code: string; subject?: string }>) => ws.map((w) => (w.subject ? `${w.code} ${w.subject}` : w.code));
const edl = (f: Fixture, target: ExportTarget = "neutral", name = "Cut") => sequenceToCmx3600(writerInput(f, { target, name }));
const info = videoInfo({ nbFrames: 5000 });
const metas = { m: meta("m.mov", info, { reel: "R1" }) };

describe("sequenceToCmx3600", () => {
  it("writes only the header for an empty sequence", () => {
    const r = edl(makeDoc({ metas: {} }));
    expect(r.text).toBe("TITLE: Cut\nFCM: NON-DROP FRAME\n");
    expect(codes(r.warnings)).toEqual(["SETTINGS_DROPPED"]);
    expect(r.warnings[0].message).toBe(
      "sequence frame size (1920x1080) and audio sample rate (48000 Hz) are not part of an EDL — set them in the conforming host",
    );
  });

  it("flattens layers topmost-wins and turns gaps into black", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0), track("V2", "video", 1)],
      clips: [
        clip("low", "V1", "m", 0, 100),
        clip("top", "V2", "m", 50, 100, { srcIn: 1000 }),
        clip("late", "V1", "m", 200, 50, { srcIn: 2000 }),
      ],
      metas,
    });
    const runs = flattenVideoRuns(f.doc);
    expect(runs.layered).toBe(true);
    expect(runs.runs.map((x) => `${x.clip?.id ?? "-"} ${x.start}-${x.end}`)).toEqual([
      "low 0-50",
      "top 50-150",
      "- 150-200",
      "late 200-250",
    ]);
    const r = edl(f);
    expect(r.text).toBe(
      [
        "TITLE: Cut",
        "FCM: NON-DROP FRAME",
        "001  R1       V     C        00:00:00:00 00:00:02:02 00:00:00:00 00:00:02:02",
        "* FROM CLIP NAME: low",
        "* SOURCE FILE: /media/m.mov",
        "002  R1       V     C        00:00:41:16 00:00:45:20 00:00:02:02 00:00:06:06",
        "* FROM CLIP NAME: top",
        "* SOURCE FILE: /media/m.mov",
        "003  BL       V     C        00:00:00:00 00:00:02:02 00:00:06:06 00:00:08:08",
        "* FROM CLIP NAME: BL",
        "004  R1       V     C        00:01:23:08 00:01:25:10 00:00:08:08 00:00:10:10",
        "* FROM CLIP NAME: late",
        "* SOURCE FILE: /media/m.mov",
        "",
      ].join("\n"),
    );
    expect(codes(r.warnings)).toEqual(["SETTINGS_DROPPED", "LAYERS_FLATTENED", "GAP_DROPPED"]);
  });

  it.each([
    ["V1, A1 and A2 share one AA/V event", ["V1", "A1", "A2"], ["AA/V"]],
    ["V1 and A1 share one B event", ["V1", "A1"], ["B"]],
    ["A1 and A3 stay apart (under a black video event)", ["A1", "A3"], ["V", "A", "A3"]],
    ["A2 and V share A2/V", ["V1", "A2"], ["A2/V"]],
  ])("%s", (_name, on, channels) => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0), track("A1", "audio", 0), track("A2", "audio", 1), track("A3", "audio", 2)],
      clips: on.map((t) => clip(`c${t}`, t, "m", 0, 48, { srcIn: 10, linkedGroupId: "g", label: "shot" })),
      metas,
    });
    const lines = edl(f)
      .text.split("\n")
      .filter((l) => /^\d{3} /.test(l));
    expect(lines.map((l) => l.slice(14, 18).trim())).toEqual(channels);
  });

  it("writes a dissolve as an outgoing cut line and a D line of the same number", () => {
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 0, 48, { label: "A" }), clip("b", "V1", "m2", 48, 48, { srcIn: 100, label: "B" })],
      transitions: [transition("t", "V1", 48, 12)],
      metas: { m: meta("m.mov", info, { reel: "R1" }), m2: meta("n.mov", info, { reel: "R2" }) },
    });
    const r = edl(f, "avid");
    expect(r.text).toBe(
      [
        "TITLE: Cut",
        "FCM: NON-DROP FRAME",
        "001  R1       V     C        00:00:00:00 00:00:02:00 00:00:00:00 00:00:02:00",
        "* FROM CLIP NAME: A",
        "002  R1       V     C        00:00:02:00 00:00:02:00 00:00:02:00 00:00:02:00",
        "002  R2       V     D    012 00:00:04:04 00:00:06:04 00:00:02:00 00:00:04:00",
        "* FROM CLIP NAME: A",
        "* TO CLIP NAME: B",
        "",
      ].join("\n"),
    );
    expect(codes(r.warnings)).toEqual(["SETTINGS_DROPPED", "TRANSITIONS_APPROXIMATED t", "TRANSITIONS_APPROXIMATED"]);
    expect(r.warnings[1].message).toBe(
      "a center-aligned transition at frame 48 became a D event starting at the cut — an EDL dissolve cannot begin anywhere else",
    );
  });

  it("gives a black event the channels of the dissolve out of it where they are silent too", () => {
    // V1 and A1 open with 50 frames of gap and dissolve out of it; A2 has sound under the gap.
    const doc = (a2: boolean) =>
      makeDoc({
        tracks: [track("V1", "video", 0), track("A1", "audio", 0), track("A2", "audio", 1)],
        clips: [
          clip("v", "V1", "m", 50, 50, { srcIn: 100, label: "shot" }),
          clip("a", "A1", "m", 50, 50, { srcIn: 100, label: "shot" }),
          ...(a2 ? [clip("b", "A2", "m", 0, 100, { srcIn: 100, label: "shot" })] : []),
        ],
        transitions: [transition("tv", "V1", 50, 10, { alignment: "start" }), transition("ta", "A1", 50, 10, { alignment: "start" })],
        metas,
      });
    const lines = (a2: boolean) =>
      edl(doc(a2), "fcp")
        .text.split("\n")
        .filter((l) => /^\d{3} /.test(l));
    expect(lines(false)).toEqual([
      "001  BL       B     C        00:00:00:00 00:00:02:02 00:00:00:00 00:00:02:02",
      "002  BL       B     C        00:00:00:00 00:00:00:00 00:00:02:02 00:00:02:02",
      "002  R1       B     D    010 00:00:04:04 00:00:06:06 00:00:02:02 00:00:04:04",
    ]);
    expect(lines(true)).toEqual([
      "001  BL       B     C        00:00:00:00 00:00:02:02 00:00:00:00 00:00:02:02",
      "002  R1       A2    C        00:00:04:04 00:00:08:08 00:00:00:00 00:00:04:04",
      "003  BL       B     C        00:00:00:00 00:00:00:00 00:00:02:02 00:00:02:02",
      "003  R1       B     D    010 00:00:04:04 00:00:06:06 00:00:02:02 00:00:04:04",
    ]);
  });

  // A2's only clip fades in at 30 out of silence, A3's second one after a gap;
  // each needs an event before it on its channel, or readers refuse the file.
  it.each(["neutral", "avid", "premiere", "resolve", "fcp"] as const)(
    "opens an audio fade-in after a gap with a black event on its channel in the %s dialect",
    (target) => {
      const f = makeDoc({
        tracks: [track("V1", "video", 0), track("A1", "audio", 0), track("A2", "audio", 1), track("A3", "audio", 2)],
        clips: [
          clip("v", "V1", "m", 0, 100, { label: "pic" }),
          clip("a", "A1", "m", 0, 100, { label: "pic" }),
          clip("b", "A2", "m", 30, 40, { srcIn: 200, label: "fx" }),
          clip("c1", "A3", "m", 0, 10, { srcIn: 400, label: "c1" }),
          clip("c2", "A3", "m", 25, 20, { srcIn: 600, label: "c2" }),
        ],
        transitions: [
          transition("fade", "A2", 30, 12, { alignment: "start", fadeShape: "linear" }),
          transition("fade3", "A3", 25, 6, { alignment: "start" }),
        ],
        metas,
      });
      const r = edl(f, target);
      const read = readEdl(r.text, f.doc.settings.frameRate);
      const a2 = read.tracks.get("A2")!;
      expect(a2.start).toBe(0);
      expect(a2.items.map((i) => (i.kind === "clip" ? `${i.reel} ${i.recIn}-${i.recOut}` : `${i.kind} ${i.frames}`))).toEqual([
        "BL 0-30",
        "transition 12",
        "R1 30-70",
      ]);
      expect(
        read.tracks.get("A3")!.items.map((i) => (i.kind === "clip" ? `${i.reel} ${i.recIn}-${i.recOut}` : `${i.kind} ${i.frames}`)),
      ).toEqual(["R1 0-10", "BL 10-25", "transition 6", "R1 25-45"]);
      expect(edlClips(read, "A2").map((c) => [c.srcIn, c.srcOut])).toEqual([[200, 240]]);
      expect(edlClips(read, "V").map((c) => [c.recIn, c.recOut])).toEqual([[0, 100]]);
      expect(r.text).toContain("00:00:00:00 00:00:01:06 00:00:00:00 00:00:01:06");
    },
  );

  it("scales a source of another rate and writes its M2 line where the dialect has one", () => {
    const pal = videoInfo({ frameRate: { num: 25, den: 1 }, nbFrames: 5000 });
    const f = makeDoc({ clips: [clip("a", "V1", "p", 0, 100, { label: "pal" })], metas: { p: meta("p.mov", pal, { reel: "PAL" }) } });
    const neutral = edl(f).text.split("\n");
    expect(neutral[2]).toBe("001  PAL      V     C        00:00:00:00 00:00:04:08 00:00:00:00 00:00:04:04");
    expect(neutral[3]).toBe("M2   PAL      025.0                00:00:00:00");
    expect(codes(edl(f).warnings)).toContain("MIXED_RATES p");
    // Without M2 lines the source range keeps the record's length, and the warning says so.
    const fcp = edl(f, "fcp");
    expect(fcp.text).not.toContain("M2");
    expect(fcp.text.split("\n")[2]).toBe("001  PAL      V     C        00:00:00:00 00:00:04:04 00:00:00:00 00:00:04:04");
    expect(fcp.warnings.find((x) => x.code === "MIXED_RATES")?.message).toBe(
      "media p runs at a different rate than the sequence — its source range was written in the record's frames (this dialect has no M2 line)",
    );
  });

  it("drops a fifth audio track and announces A3 in the AUD line", () => {
    const tracks = [track("V1", "video", 0), ...[0, 1, 2, 3, 4].map((i) => track(`A${i + 1}`, "audio", i))];
    const f = makeDoc({ tracks, clips: [clip("x", "A3", "m", 0, 10), clip("y", "A5", "m", 0, 10)], metas });
    const r = edl(f);
    expect(r.text.split("\n")[2]).toBe("AUD 3");
    expect(r.text).not.toContain("FROM CLIP NAME: y");
    expect(r.warnings.find((w) => w.subject === "A5")!.message).toBe(
      "audio track A5 was dropped — CMX3600 addresses at most four audio channels",
    );
    expect(edl(f, "premiere").text).not.toContain("AUD");
  });

  it("reduces names to ASCII, shortens reels and raises the sequence-wide losses", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0, { muted: true }), track("A1", "audio", 0)],
      clips: [
        clip("a", "V1", "m", 0, 10, {
          label: "Café\tnoir",
          opacity: 0.5,
          color: { exposure: 1, contrast: 1, saturation: 1, temperature: 0, tint: 0 },
          transform: {
            scaleX: 1,
            scaleY: 1,
            positionX: 0,
            positionY: 0,
            rotation: 0,
            anchorX: 0,
            anchorY: 0,
            cropLeft: 0,
            cropRight: 0,
            cropTop: 0,
            cropBottom: 0,
            fit: "letterbox",
          },
          speed: { num: 2, den: 1 },
          keyframes: { opacity: [{ id: "k", offset: 0, value: 1, interp: "hold", bezier: null }] },
          linkedGroupId: "g",
        }),
        clip("b", "A1", "m", 0, 10, { gainDb: -3, linkedGroupId: "g" }),
      ],
      markers: [{ id: "k", frame: 1, label: "", color: "#FFFFFF" }],
      deliverables: [
        {
          id: "d",
          name: "Sq",
          kind: "video",
          audio: null,
          width: 1080,
          height: 1080,
          fit: "crop",
          bitrate: null,
          overrides: {},
          opacityOverrides: {},
        },
      ],
      metas: { m: meta("m.mov", info, { reel: "A-very-long-reel", path: "" }) },
    });
    const r = edl(f, "neutral", "Scène  1");
    expect(r.text.split("\n")[0]).toBe("TITLE: Sc ne 1");
    expect(r.text).toContain("* FROM CLIP NAME: Caf noir");
    expect(r.text).toContain("001  AVERYLON B     C        ");
    expect(codes(r.warnings)).toEqual([
      "TRANSFORM_DROPPED a",
      "DELIVERABLES_DROPPED",
      "MARKERS_DROPPED",
      "COLOR_DROPPED",
      "OPACITY_DROPPED",
      "SPEED_DROPPED",
      "KEYFRAMES_DROPPED",
      "GAIN_DROPPED",
      "LINKS_DROPPED",
      "TRACK_STATE_DROPPED",
      "SETTINGS_DROPPED",
      "REEL_TRUNCATED m",
      "MEDIA_UNRESOLVED m",
      "NAME_SANITIZED a",
      "NAME_SANITIZED",
    ]);
    expect(r.warnings[0].message).toBe(
      "1 clip carry scale/position/rotation/crop that this format cannot express — they will arrive full-frame",
    );
    expect(r.warnings[11].message).toBe('reel "A-very-long-reel" was shortened to "AVERYLON" (8-character limit)');
  });

  it.each([
    ["", 'media m has no reel — its events carry the reel "AX"'],
    ["  ", 'media m has no reel — its events carry the reel "AX"'],
    ["#1 –", 'reel "#1 –" was written as "1" — an EDL reel holds letters, digits and "_" only'],
    ["—", 'reel "—" has no letter, digit or "_" an EDL reel can hold — its events carry the reel "AX"'],
    ["A001 c", 'reel "A001 c" was written as "A001C" — an EDL reel holds letters, digits and "_" only'],
    ["A-very-long-reel", 'reel "A-very-long-reel" was shortened to "AVERYLON" (8-character limit)'],
  ])("says what became of the reel %j", (reel, message) => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0)],
      clips: [clip("a", "V1", "m", 0, 10)],
      metas: { m: meta("m.mov", videoInfo(), { reel }) },
    });
    expect(
      sequenceToCmx3600(writerInput(f))
        .warnings.filter((x) => x.code === "REEL_TRUNCATED")
        .map((x) => x.message),
    ).toEqual([message]);
  });

  it("drops a transition whose cut did not survive the flatten", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0), track("V2", "video", 1)],
      clips: [clip("a", "V1", "m", 0, 50), clip("b", "V1", "m", 50, 50, { srcIn: 50 }), clip("over", "V2", "m", 40, 20)],
      transitions: [transition("t", "V1", 50, 4, { alignment: "start" })],
      metas,
    });
    expect(codes(edl(f).warnings).slice(-1)).toEqual(["TRANSITIONS_DROPPED t"]);
  });

  it.each([
    ["  a\u00e9\tb  c ", "a b c"],
    ["plain", "plain"],
    ["\u0001", ""],
  ])("sanitizeEdlText(%j)", (input, out) => {
    expect(sanitizeEdlText(input)).toBe(out);
  });
});

describe("sequenceToCmx3600 at scale", () => {
  it("writes 100,000 events without overflowing the call stack", () => {
    const clips = Array.from({ length: 100_000 }, (_, i) => clip(`c${i}`, "V1", "m", i * 2, 2));
    const f = makeDoc({ clips, metas: { m: meta("m.mov", videoInfo({ nbFrames: 1_000_000 }), { reel: "A001" }) } });
    const text = sequenceToCmx3600(writerInput(f, { target: "neutral" })).text;
    expect(text.split("\n").filter((l) => /^\d{3,6}\s/.test(l)).length).toBe(100_000);
  });
});
