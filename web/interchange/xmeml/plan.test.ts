import { describe, expect, it } from "vitest";
import { clip, makeDoc, meta, transition, videoInfo, writerInput } from "../testing/fixture";
import { edgesUnderTransitions, XmemlPlan } from "./plan";

describe("XmemlPlan", () => {
  it("numbers media in the order first used, video tracks first, and clip items in track order", () => {
    const info = videoInfo();
    const f = makeDoc({
      clips: [clip("a2", "A1", "m2", 0, 10), clip("v2", "V1", "m1", 10, 10), clip("v1", "V1", "m2", 0, 10)],
      metas: { m1: meta("one.mov", info), m2: meta("two.mov", info) },
    });
    const plan = new XmemlPlan(writerInput(f));
    expect(plan.mediaOrder).toEqual(["m2", "m1"]);
    expect(plan.items.map((p) => `${p.id} ${p.clip.id} media ${p.mediaNo} track ${p.trackIndex} clip ${p.clipIndex} out ${p.out}`)).toEqual(
      [
        "clipitem-1 v1 media 1 track 1 clip 1 out 10",
        "clipitem-2 v2 media 2 track 1 clip 2 out 10",
        "clipitem-3 a2 media 1 track 1 clip 1 out 10",
      ],
    );
  });
});

describe("edgesUnderTransitions", () => {
  const info = videoInfo();
  const metas = { m: meta("m.mov", info), h: meta("h.mov", videoInfo({ frameRate: { num: 48, den: 1 }, nbFrames: 960 })) };
  const edges = (f: ReturnType<typeof makeDoc>) => {
    const e = edgesUnderTransitions(f.doc, new XmemlPlan(writerInput(f)), f.doc.settings.frameRate);
    return { head: Object.fromEntries(e.head), tail: Object.fromEntries(e.tail) };
  };

  it("reaches back under the transition where the media has the head, and on where the outgoing clip plays one to one", () => {
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 0, 50), clip("b", "V1", "m", 50, 50, { srcIn: 100 })],
      transitions: [transition("t", "V1", 50, 10)],
      metas,
    });
    expect(edges(f)).toEqual({ head: { b: 5 }, tail: { a: 5 } });
  });

  it.each([
    ["without the head in the media", { srcIn: 2 }, "m", {}],
    ["in the incoming clip's own frames", { srcIn: 100 }, "h", { b: 10 }],
  ])("the head %s", (_name, over, media, head) => {
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 0, 50), clip("b", "V1", media, 50, 50, over)],
      transitions: [transition("t", "V1", 50, 10)],
      metas,
    });
    expect(edges(f).head).toEqual(head);
  });

  it("gives an outgoing clip that does not play its source one to one no tail", () => {
    const f = makeDoc({
      clips: [clip("a", "V1", "h", 0, 50), clip("b", "V1", "m", 50, 50, { srcIn: 100 })],
      transitions: [transition("t", "V1", 50, 10)],
      metas,
    });
    expect(edges(f).tail).toEqual({});
  });
});
