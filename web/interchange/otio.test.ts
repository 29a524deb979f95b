import { describe, expect, it } from "vitest";
import { otioMarkerColor, sequenceToOtio } from "./otio";
import type { Clip } from "../model";
import { clip, COMMON_RATES, makeDoc, meta, track, transition, videoInfo, writerInput } from "./testing/fixture";

describe("sequenceToOtio", () => {
  it("places transitions before the clip they start and leftovers after the last clip", () => {
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 10, 20), clip("b", "V1", "m", 30, 20)],
      transitions: [transition("tEnd", "V1", 50, 4, { alignment: "end" }), transition("tCut", "V1", 30, 6)],
      metas: { m: meta("m.mov", videoInfo()) },
    });
    const doc = JSON.parse(sequenceToOtio(writerInput(f)).text);
    const v1 = doc.tracks.children[0];
    expect(v1.children.map((c: { OTIO_SCHEMA: string; name: string }) => `${c.OTIO_SCHEMA} ${c.name}`)).toEqual([
      "Gap.1 ",
      "Clip.1 a",
      "Transition.1 cross-dissolve",
      "Clip.1 b",
      "Transition.1 cross-dissolve",
    ]);
    expect(v1.children[0].source_range.duration.value).toBe(10);
    expect([v1.children[2].in_offset.value, v1.children[2].out_offset.value]).toEqual([3, 3]);
    expect([v1.children[4].in_offset.value, v1.children[4].out_offset.value]).toEqual([4, 0]);
    expect(Object.keys(doc)).toEqual(["OTIO_SCHEMA", "global_start_time", "metadata", "name", "tracks"]);
    f.doc.deliverables.push({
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
    });
    expect(sequenceToOtio(writerInput(f)).warnings.map((w) => w.code)).toEqual(["DELIVERABLES_DROPPED"]);
  });

  it("writes media references, and the source start of media of another rate in the media's own rate", () => {
    const pal = videoInfo({ frameRate: { num: 25, den: 1 }, nbFrames: null });
    const f = makeDoc({
      clips: [clip("a", "V1", "p", 0, 24, { srcIn: 50 })],
      metas: { p: meta("p.mov", pal, { path: "", sourceTcFrames: 25, umid: "u1", extra: { k: "v" } }) },
    });
    const r = sequenceToOtio(writerInput(f));
    const c = JSON.parse(r.text).tracks.children[0].children[0];
    expect(c.media_reference).toEqual({
      OTIO_SCHEMA: "ExternalReference.1",
      available_image_bounds: null,
      // 20 s at 25 fps, from the media's own timecode start.
      available_range: {
        OTIO_SCHEMA: "TimeRange.1",
        duration: { OTIO_SCHEMA: "RationalTime.1", value: 500, rate: 25 },
        start_time: { OTIO_SCHEMA: "RationalTime.1", value: 25, rate: 25 },
      },
      metadata: { splicewright: { mediaId: "p", reel: "", sourceTcFrames: 25, umid: "u1", extra: { k: "v" } } },
      name: "p.mov",
      target_url: "",
    });
    expect(c.source_range).toEqual({
      OTIO_SCHEMA: "TimeRange.1",
      duration: { OTIO_SCHEMA: "RationalTime.1", value: 24, rate: 24 },
      start_time: { OTIO_SCHEMA: "RationalTime.1", value: 75, rate: 25 },
    });
    expect(r.warnings.map((w) => w.message)).toEqual([
      "media p has no path — written as an ExternalReference with an empty target_url",
      "media p runs at a different rate than the sequence — its available_range is written in the media's own rate",
    ]);
    expect(r.text.endsWith("}\n")).toBe(true);
  });

  it.each([
    ["#FFC53D", "ORANGE"],
    ["ff0000", "RED"],
    [" #000001 ", "BLACK"],
    ["#FFC0CB", "PINK"],
    ["#7F007F", "PURPLE"],
    ["red", "GREEN"],
    ["#12345", "GREEN"],
  ])("marker colour %j is %s", (hex, name) => {
    expect(otioMarkerColor(hex)).toBe(name);
  });
});

describe("sequenceToOtio: source starts on their media frames", () => {
  const rates = [...COMMON_RATES, ["59.94", { num: 60000, den: 1001 }] as const];
  const pairs = rates.flatMap(([m, mr]) => rates.map(([q, sr]) => [`${m} media in ${q}`, mr, sr] as const));
  // OpenTimelineIO's rescaling of a time to another rate.
  const rescaled = (t: { value: number; rate: number }, rate: number) => (t.rate === rate ? t.value : (t.value * rate) / t.rate);

  it.each(pairs)("gives %s its exact source frame, through both ways a clip is written", (_, mediaRate, seqRate) => {
    const starts = [1, 3, 7, 500, 1001];
    const f = makeDoc({
      settings: { frameRate: seqRate },
      clips: starts.map((srcIn, i) => clip(`c${i}`, "V1", "m", i * 40, 30 + i, { srcIn })),
      metas: { m: meta("m.mov", videoInfo({ frameRate: mediaRate, nbFrames: 100_000 }), { sourceTcFrames: 0 }) },
    });
    // A clip the text path does not take (a label of another type) is written from its object.
    const odd = f.doc.clips[1] as unknown as { label: unknown };
    odd.label = null;
    const text = sequenceToOtio(writerInput(f)).text;
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2) + "\n");
    const children = JSON.parse(text).tracks.children[0].children;
    const mfps = mediaRate.num / mediaRate.den;
    const sfps = seqRate.num / seqRate.den;
    let at = 0;
    for (const c of children) {
      const range = c.source_range;
      if (c.OTIO_SCHEMA === "Clip.1") {
        const i = Number(c.metadata.splicewright.id.slice(1));
        expect(rescaled(range.start_time, mfps), c.name ?? "object").toBe(starts[i]);
        expect(range.duration).toEqual({ OTIO_SCHEMA: "RationalTime.1", value: 30 + i, rate: sfps });
        expect(at).toBe(i * 40);
      }
      at += rescaled(range.duration, sfps);
    }
    expect(children.filter((c: { OTIO_SCHEMA: string }) => c.OTIO_SCHEMA === "Clip.1")).toHaveLength(starts.length);
  });
});

describe("sequenceToOtio: speed and ranges other readers use", () => {
  it("gives a retimed clip a LinearTimeWarp and media without a frame count a range from their duration", () => {
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 0, 20, { speed: { num: 3, den: 2 } }), clip("b", "V1", "m", 20, 20)],
      metas: { m: meta("m.mov", videoInfo({ nbFrames: null, durationSec: 10.5 })) },
    });
    const [a, b] = JSON.parse(sequenceToOtio(writerInput(f)).text).tracks.children[0].children;
    expect(a.effects).toEqual([
      { OTIO_SCHEMA: "LinearTimeWarp.1", effect_name: "LinearTimeWarp", metadata: {}, name: "", time_scalar: 1.5 },
    ]);
    expect(b.effects).toEqual([]);
    expect(a.media_reference.available_range.duration).toEqual({ OTIO_SCHEMA: "RationalTime.1", rate: 24, value: 252 });
  });
});

describe("sequenceToOtio: the text", () => {
  it("is laid out exactly as JSON.stringify lays out its own value, for nested metadata and fields the model does not expect", () => {
    const f = makeDoc({
      clips: [
        clip("a", "V1", "m", 4, 20, {
          label: 'A & "b" \u0001 ü 🎬 \ud800',
          speed: { num: 3, den: 2 },
          color: { exposure: 0.5, contrast: 1.2, saturation: 0.9, temperature: 0, tint: 1e-7 },
          transform: {
            scaleX: -1,
            scaleY: 1,
            positionX: 0.1,
            positionY: 0,
            rotation: 45,
            anchorX: 0,
            anchorY: 0,
            cropLeft: 0,
            cropRight: 0,
            cropTop: 0,
            cropBottom: 0,
            fit: "crop",
          },
          keyframes: { opacity: [{ id: "k", offset: 0, value: 0.5, interp: "bezier", bezier: { x1: 0, y1: 0, x2: 1, y2: 1 } }] },
        }),
        clip("b", "V1", "m", 30, 20, { gainDb: NaN }),
      ],
      transitions: [transition("t", "V1", 30, 4), transition("u", "V1", 50, 2)],
      markers: [
        { id: "k1", frame: 3, label: "<m>", color: "#FF0000" },
        { id: "k2", frame: 9, label: "n", color: "#FF0000" },
      ],
      metas: { m: meta("m.mov", videoInfo(), { extra: { Scene: "1" } }) },
    });
    // Values the model would never hold: the built object drops them, as JSON.stringify does.
    (f.doc.clips[1] as { label?: string }).label = undefined;
    (f.doc.transitions[1] as { fadeShape?: string }).fadeShape = undefined;
    (f.doc.markers[1] as { label?: string }).label = undefined;
    const text = sequenceToOtio(writerInput(f)).text;
    const value = JSON.parse(text);
    expect(text).toBe(JSON.stringify(value, null, 2) + "\n");
    const [, a, , , b] = value.tracks.children[0].children;
    expect(a.name).toBe('A & "b" \u0001 ü 🎬 \ud800');
    expect(a.metadata.splicewright.keyframes.opacity[0].bezier).toEqual({ x1: 0, y1: 0, x2: 1, y2: 1 });
    expect("name" in b).toBe(false);
    expect(b.metadata.splicewright.gainDb).toBeNull();
    expect(Object.keys(value.tracks.children[0].children[5].metadata.splicewright)).toEqual([
      "id",
      "editFrame",
      "durFrames",
      "kind",
      "alignment",
    ]);
    expect(value.tracks.markers.map((m: { name?: string }) => m.name ?? null)).toEqual(["<m>", null]);
  });

  it("gives each clip and gap its own length, gain, opacity and link where its neighbours share some of them", () => {
    // start, length, gain, opacity, link
    const rows: Array<[number, number, number, number, string | null]> = [
      [0, 10, 0, 1, null],
      [10, 10, -3, 1, null],
      [20, 12, -3, 1, "g"],
      [40, 12, -3, 0.5, null],
      [60, 12, -3, 0.5, "g"],
      [80, 5, 0, 1, null],
      [98, 5, 0, 1, "h"],
    ];
    const f = makeDoc({
      tracks: [track("A1", "audio", 0)],
      clips: rows.map(([start, dur, gainDb, opacity, linkedGroupId], i) =>
        clip(`c${i}`, "A1", "m", start, dur, { gainDb, opacity, linkedGroupId, srcIn: i }),
      ),
      metas: { m: meta("m.mov", videoInfo()) },
    });
    const children = JSON.parse(sequenceToOtio(writerInput(f)).text).tracks.children[0].children;
    type Child = {
      OTIO_SCHEMA: string;
      source_range: { duration: { value: number }; start_time: { value: number } };
      metadata: { splicewright: Clip };
    };
    expect(
      children.map(({ OTIO_SCHEMA, source_range: r, metadata: { splicewright: c } }: Child) =>
        OTIO_SCHEMA === "Gap.1"
          ? `gap ${r.duration.value}`
          : `${c.recStart} ${c.recDur}/${r.duration.value} ${c.gainDb} ${c.opacity} ${c.linkedGroupId} ${r.start_time.value}`,
      ),
    ).toEqual([
      "0 10/10 0 1 null 0",
      "10 10/10 -3 1 null 1",
      "20 12/12 -3 1 g 2",
      "gap 8",
      "40 12/12 -3 0.5 null 3",
      "gap 8",
      "60 12/12 -3 0.5 g 4",
      "gap 8",
      "80 5/5 0 1 null 5",
      "gap 13",
      "98 5/5 0 1 h 6",
    ]);
  });
});
