import { describe, expect, test } from "vitest";
import { WrenlyError } from "./errors";
import { SequenceDoc } from "./sequence";
import { clip, docOf, LOCAL_REF, SETTINGS, track, transition } from "./testing/fixtures";
import type { Keyframe } from "./types";

const key = (id: string, offset: number, value = 0): Keyframe => ({ id, offset, value, interp: "linear", bezier: null });

describe("construction and cloning", () => {
  test("only settings gives V1, A1, A2 with ids drawn in that order", () => {
    let n = 0;
    const doc = new SequenceDoc({ settings: SETTINGS, idFactory: () => `t${++n}` });
    expect(doc.tracks).toEqual([
      { id: "t1", kind: "video", index: 0, name: "V1", muted: false, solo: false, locked: false },
      { id: "t2", kind: "audio", index: 0, name: "A1", muted: false, solo: false, locked: false },
      { id: "t3", kind: "audio", index: 1, name: "A2", muted: false, solo: false, locked: false },
    ]);
    expect(doc.marks).toEqual({ inFrame: null, outFrame: null });
    expect([doc.clips, doc.transitions, doc.markers, doc.deliverables]).toEqual([[], [], [], []]);
    expect(doc.mediaRefs.size).toBe(0);
    expect(doc.newId()).toBe("t4");
  });

  test("an empty track list stays empty", () => {
    expect(new SequenceDoc({ settings: SETTINGS, tracks: [] }).tracks).toEqual([]);
  });

  test("the document shares no mutable record with its argument or its clone", () => {
    const kf = { opacity: [key("k1", 0, 1)], gainDb: [] };
    const source = clip("a", "V1", 0, 10, { color: { exposure: 1, contrast: 1, saturation: 1, temperature: 0, tint: 0 }, keyframes: kf });
    const tracks = [track("V1")];
    const settings = { ...SETTINGS };
    const doc = new SequenceDoc({ settings, tracks, clips: [source], mediaRefs: new Map([["m", LOCAL_REF]]) });
    source.recStart = 99;
    source.color!.exposure = 3;
    kf.opacity[0].value = 0;
    tracks[0].locked = true;
    settings.width = 1;
    expect(doc.clips[0].recStart).toBe(0);
    expect(doc.clips[0].color!.exposure).toBe(1);
    expect(doc.clips[0].keyframes).toEqual({ opacity: [key("k1", 0, 1)] }); // the empty channel vanished
    expect(doc.tracks[0].locked).toBe(false);
    expect(doc.settings.width).toBe(1920);
    // The frame-rate record and media references are shared: they are replaced, never changed.
    expect(doc.settings.frameRate).toBe(SETTINGS.frameRate);
    expect(doc.mediaRefs.get("m")).toBe(LOCAL_REF);

    const copy = doc.clone();
    copy.clips[0].keyframes!.opacity![0].offset = 5;
    copy.mediaRefs.delete("m");
    expect(doc.clips[0].keyframes!.opacity![0].offset).toBe(0);
    expect(doc.mediaRefs.has("m")).toBe(true);
    expect(copy.newId).toBe(doc.newId);
  });

  test("a channel map that ends up empty becomes null, in the constructor and in clone", () => {
    const doc = docOf([clip("a", "V1", 0, 10, { keyframes: { opacity: [] } })]);
    expect(doc.clips[0].keyframes).toBeNull();
    doc.clips[0].keyframes = { scaleX: [] };
    expect(doc.clone().clips[0].keyframes).toBeNull();
  });

  test("missing optional clip fields become null", () => {
    const partial = { ...clip("a", "V1", 0, 10) } as Partial<ReturnType<typeof clip>>;
    delete partial.transform;
    delete partial.speed;
    delete partial.keyframes;
    const doc = docOf([partial as ReturnType<typeof clip>]);
    expect([doc.clips[0].transform, doc.clips[0].speed, doc.clips[0].keyframes]).toEqual([null, null, null]);
  });
});

describe("queries", () => {
  const doc = docOf(
    [
      clip("b", "V1", 10, 10),
      clip("a", "V1", 0, 10),
      clip("c", "V1", 30, 5, { linkedGroupId: "g" }),
      clip("x", "A1", 30, 5, { role: "audio", linkedGroupId: "g" }),
    ],
    { tracks: [track("A1", "audio", 0), track("V2", "video", 1), track("V1", "video", 0)] },
  );

  test("tracks", () => {
    expect(doc.tracksOf("video").map((t) => t.id)).toEqual(["V1", "V2"]);
    expect(doc.trackById("nope")).toBeNull();
    expect(() => doc.requireTrack("nope")).toThrowError(new WrenlyError("NOT_FOUND", "track nope does not exist"));
    doc.tracks[0].locked = true;
    expect(doc.unlockedTracks().map((t) => t.id)).toEqual(["V2", "V1"]);
    doc.tracks[0].locked = false;
  });

  test("clips by id, by track, at a frame and in a range", () => {
    expect(doc.clipById("c")!.recStart).toBe(30);
    expect(() => doc.requireClip("zz")).toThrowError(new WrenlyError("NOT_FOUND", "clip zz does not exist"));
    expect(doc.clipsOf("V1").map((c) => c.id)).toEqual(["a", "b", "c"]);
    expect([doc.clipAt("V1", 9)?.id, doc.clipAt("V1", 10)?.id, doc.clipAt("V1", 25)]).toEqual(["a", "b", null]);
    // Touching ranges do not overlap: [10, 12) finds only the second of the butted pair.
    expect(doc.clipsInRange(10, 12).map((c) => c.id)).toEqual(["b"]);
    expect(doc.clipsInRange(0, 100, ["A1"]).map((c) => c.id)).toEqual(["x"]);
    expect(doc.clipsInRange(0, 100, [])).toEqual([]);
    expect(doc.clipsInRange(5, 31).map((c) => c.id)).toEqual(["a", "b", "c", "x"]);
  });

  test("linked groups and duration", () => {
    expect(doc.linkedGroup(doc.clipById("c")!).map((c) => c.id)).toEqual(["c", "x"]);
    expect(doc.linkedGroup(doc.clipById("a")!).map((c) => c.id)).toEqual(["a"]);
    expect(doc.durationFrames()).toBe(35);
    expect(docOf([]).durationFrames()).toBe(0);
  });

  test("edit points only where clips butt", () => {
    expect(doc.editPointsOf("V1")).toEqual([{ trackId: "V1", frame: 10 }]);
    const gap = docOf([clip("a", "V1", 0, 10), clip("b", "V1", 12, 8)]);
    expect(gap.editPointsOf("V1")).toEqual([]);
    expect(doc.clipsAtEditPoint({ trackId: "V1", frame: 10 })).toEqual({ outgoing: doc.clipById("a"), incoming: doc.clipById("b") });
    expect(doc.clipsAtEditPoint({ trackId: "V1", frame: 20 })).toBeNull();
    expect(doc.clipsAroundEditPoint({ trackId: "V1", frame: 20 })).toEqual({ incoming: null, outgoing: doc.clipById("b") });
    expect(doc.clipsAroundEditPoint({ trackId: "V1", frame: 30 })).toEqual({ incoming: doc.clipById("c"), outgoing: null });
  });

  test("the id lookup follows in-place edits of the clip list", () => {
    const d = docOf([clip("a", "V1", 0, 10), clip("b", "V1", 10, 10)]);
    expect(d.clipById("b")!.id).toBe("b");
    d.clips.splice(0, 1);
    expect(d.clipById("a")).toBeNull();
    expect(d.clipById("b")).toBe(d.clips[0]);
    d.clips.push(clip("n", "V1", 40, 1));
    expect(d.clipById("n")).toBe(d.clips[1]);
    d.clips[0] = clip("b", "V1", 50, 1);
    expect(d.clipById("b")!.recStart).toBe(50);
    d.clips[0].id = "renamed";
    expect(d.clipById("b")).toBeNull();
    expect(d.clipById("renamed")).toBe(d.clips[0]);
    d.clips = [clip("z", "V1", 0, 1)];
    expect(d.clipById("n")).toBeNull();
    expect(d.clipById("z")).toBe(d.clips[0]);
  });

  test("lookups leave no trace on the document: a clone still compares equal", () => {
    const d = docOf([clip("a", "V1", 0, 10)]);
    const copy = d.clone();
    d.clipById("a");
    expect(copy).toStrictEqual(d);
  });
});

describe("transitions", () => {
  test("lookups, range and pruning", () => {
    const doc = docOf([clip("a", "V1", 10, 10), clip("b", "V1", 20, 10)], {
      transitions: [transition("head", "V1", 10, { alignment: "start" }), transition("cut", "V1", 20), transition("nowhere", "V1", 50)],
    });
    expect(doc.transitionById("cut")!.editFrame).toBe(20);
    expect(doc.transitionById("zz")).toBeNull();
    expect(doc.transitionAtEditPoint({ trackId: "V1", frame: 20 })!.id).toBe("cut");
    expect(doc.transitionAtEditPoint({ trackId: "A1", frame: 20 })).toBeNull();
    expect(doc.transitionsInRange("V1", 13, 18).map((t) => t.id)).toEqual(["head"]);
    expect(doc.transitionsInRange("V1", 14, 18)).toEqual([]);
    expect(doc.transitionsInRange("V1", 0, 100).map((t) => t.id)).toEqual(["head", "cut", "nowhere"]);

    const list = doc.transitions;
    // A transition at a clip's head with no clip ending there survives.
    expect(doc.pruneInvalidTransitions()).toEqual(["nowhere"]);
    expect(doc.transitions).toBe(list);
    expect(doc.transitions.map((t) => t.id)).toEqual(["head", "cut"]);
    doc.clips.splice(0, 1);
    expect(doc.pruneInvalidTransitions()).toEqual(["head"]);
    expect(doc.pruneInvalidTransitions()).toEqual([]);
  });
});

describe("assertInvariants", () => {
  const kf = (keys: Keyframe[]) => ({ keyframes: { opacity: keys } });
  const cases: [string, () => SequenceDoc, string][] = [
    ["duplicate track ids", () => docOf([], { tracks: [track("V1"), track("V1", "video", 1)] }), "duplicate track id"],
    ["duplicate video index", () => docOf([], { tracks: [track("V1"), track("V2", "video", 0)] }), "duplicate video track index"],
    [
      "duplicate audio index",
      () => docOf([], { tracks: [track("A1", "audio", 1), track("A2", "audio", 1)] }),
      "duplicate audio track index",
    ],
    ["duplicate clip id", () => docOf([clip("a", "V1", 0, 5), clip("a", "V1", 10, 5)]), "duplicate clip id a"],
    ["missing track", () => docOf([clip("a", "V9", 0, 5)]), "clip a references missing track V9"],
    ["non-integer frames", () => docOf([clip("a", "V1", 0, 5, { srcIn: 1.5 })]), "clip a has non-integer frames"],
    ["start before 0", () => docOf([clip("a", "V1", -1, 5)]), "clip a starts before 0"],
    ["zero length", () => docOf([clip("a", "V1", 0, 0)]), "clip a is zero/negative length"],
    ["negative srcIn", () => docOf([clip("a", "V1", 0, 5, { srcIn: -1 })]), "clip a has negative srcIn"],
    ["role mismatch", () => docOf([clip("a", "A1", 0, 5)]), "clip a role video on audio track"],
    ["unregistered media", () => docOf([clip("a", "V1", 0, 5, { mediaId: "q" })]), "clip a references unregistered media q"],
    [
      "empty channel",
      () => {
        const d = docOf([clip("a", "V1", 0, 5, kf([key("k", 0)]))]);
        d.clips[0].keyframes = { scaleX: [] };
        return d;
      },
      "clip a has an empty scaleX keyframe channel (it should be absent)",
    ],
    ["non-integer offset", () => docOf([clip("a", "V1", 0, 5, kf([key("k", 0.5)]))]), "clip a has a non-integer opacity keyframe offset"],
    ["non-finite value", () => docOf([clip("a", "V1", 0, 5, kf([key("k", 0, NaN)]))]), "clip a has a non-finite opacity keyframe value"],
    [
      "duplicate offsets",
      () => docOf([clip("a", "V1", 0, 5, kf([key("k", 5), key("l", 5)]))]),
      "clip a has out-of-order or duplicate opacity keyframes at offset 5",
    ],
    [
      "out-of-order offsets",
      () => docOf([clip("a", "V1", 0, 5, kf([key("k", 5), key("l", 9), key("m", 2)]))]),
      "clip a has out-of-order or duplicate opacity keyframes at offset 2",
    ],
    [
      "transition off an edit point",
      () => docOf([clip("a", "V1", 0, 10)], { transitions: [transition("t", "V1", 5)] }),
      "transition t is not on a real edit point",
    ],
    [
      "transition on another track's cut",
      () => docOf([clip("a", "V1", 0, 10)], { transitions: [transition("t", "A1", 10)] }),
      "transition t is not on a real edit point",
    ],
    [
      "short transition",
      () => docOf([clip("a", "V1", 0, 10)], { transitions: [transition("t", "V1", 10, { durFrames: 1 })] }),
      "transition t is shorter than 2 frames",
    ],
    [
      "lonely link",
      () =>
        docOf([
          clip("a", "V1", 0, 10, { linkedGroupId: "g1" }),
          clip("b", "V1", 10, 10, { linkedGroupId: "g1" }),
          clip("c", "V1", 20, 1, { linkedGroupId: "g2" }),
        ]),
      "linked group g2 has fewer than 2 members",
    ],
  ];

  test.each(cases)("%s", (_n, build, message) => {
    const doc = build();
    expect(() => doc.assertInvariants()).toThrowError(new WrenlyError("INVARIANT", message));
    try {
      doc.assertInvariants();
    } catch (e) {
      expect((e as WrenlyError).code).toBe("INVARIANT");
      expect((e as WrenlyError).name).toBe("WrenlyError");
    }
  });

  test("overlapping clips are named in start order with the track's name", () => {
    const clips = [clip("late", "t-v", 9, 11), clip("early", "t-v", 0, 10)];
    const doc = docOf(clips, { tracks: [track("t-v", "video", 0, "V1")] });
    expect(() => doc.assertInvariants()).toThrowError("clips early and late overlap on track V1");
  });

  test("the first violation wins", () => {
    // Track checks come before clip checks.
    const doc = docOf([clip("a", "V9", 0, 5)], { tracks: [track("V1"), track("V2", "video", 0)] });
    expect(() => doc.assertInvariants()).toThrowError("duplicate video track index");
    // Within a clip, the track check comes before the frame checks.
    expect(() => docOf([clip("a", "V9", -1, 0)]).assertInvariants()).toThrowError("clip a references missing track V9");
    // Clip checks run clip by clip: the second clip's problem is not reached.
    expect(() => docOf([clip("a", "V1", 0, 0), clip("b", "V9", 0, 1)]).assertInvariants()).toThrowError("clip a is zero/negative length");
    // Clip checks come before overlaps, overlaps before transitions, transitions before links.
    const all = docOf([clip("a", "V1", 0, 10, { linkedGroupId: "g" }), clip("b", "V1", 5, 10)], {
      transitions: [transition("t", "V1", 99)],
    });
    expect(() => all.assertInvariants()).toThrowError("clips a and b overlap on track V1");
  });

  test("a valid document passes, and so do the things it does not check", () => {
    const doc = docOf(
      [
        clip("a", "V1", 0, 10, { linkedGroupId: "g", speed: { num: 0, den: 0 } }),
        clip("b", "A1", 0, 10, { role: "audio", linkedGroupId: "g" }),
      ],
      { transitions: [transition("t", "V1", 10, { kind: "audio-crossfade" }), transition("u", "V1", 10)] },
    );
    doc.markers.push({ id: "m", frame: -5, label: "", color: "bad" });
    expect(() => doc.assertInvariants()).not.toThrow();
  });

  // Work is counted as reads of clip and transition fields, which is exact and
  // does not depend on the machine's load.
  test.each<[string, (doc: SequenceDoc) => void]>([
    ["assertInvariants", (doc) => doc.assertInvariants()],
    ["pruneInvalidTransitions", (doc) => doc.pruneInvalidTransitions()],
    ["clipById for every clip", (doc) => doc.clips.forEach((c) => doc.clipById(c.id))],
  ])("%s grows linearly with the document", (_n, work) => {
    const reads = (n: number) => {
      const clips = [];
      const transitions = [];
      for (let i = 0; i < n; i++) {
        const audio = i % 2 === 0;
        clips.push(
          clip(`c${i}`, audio ? "A1" : "V1", Math.floor(i / 2) * 10, 10, { role: audio ? "audio" : "video", linkedGroupId: `g${i >> 1}` }),
        );
        if (i % 4 === 1) transitions.push(transition(`t${i}`, "V1", Math.floor(i / 2) * 10));
      }
      const doc = docOf(clips, { transitions });
      let count = 0;
      const counted = <T extends object>(record: T): T =>
        new Proxy(record, {
          get: (target, key, receiver) => {
            count++;
            return Reflect.get(target, key, receiver);
          },
        });
      doc.clips = doc.clips.map(counted);
      doc.transitions = doc.transitions.map(counted);
      work(doc);
      return count;
    };
    // 8× the records: about 8× the reads when linear (a little more for the
    // sort), 64× when quadratic.
    expect(reads(8000) / reads(1000)).toBeLessThan(12);
  });
});
