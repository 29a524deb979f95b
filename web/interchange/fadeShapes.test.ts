// Every writer either writes an audio crossfade's fade shape or says that it changed.
import { describe, expect, it } from "vitest";
import type { FadeShape } from "../model";
import { sequenceToAaf } from "./aaf/writer";
import { sequenceToCmx3600 } from "./cmx3600";
import { sequenceToFcpxml } from "./fcpxml";
import { sequenceToOtio } from "./otio";
import { clip, makeDoc, meta, track, transition, videoInfo, writerInput } from "./testing/fixture";
import type { ExportTarget } from "./types";
import type { ExportWarning } from "./warnings";
import { sequenceToXmeml } from "./xmeml";
import { XmlNode } from "./xmlnode";

/** Two cuts on V1 and on A1 at frame 100, each under a 10-frame transition of the given shape. */
function fixture(shape: FadeShape) {
  return makeDoc({
    tracks: [track("V1", "video", 0), track("A1", "audio", 0)],
    clips: [
      clip("v1", "V1", "m", 0, 100, { srcIn: 50 }),
      clip("v2", "V1", "m", 100, 100, { srcIn: 500 }),
      clip("a1", "A1", "m", 0, 100, { srcIn: 50 }),
      clip("a2", "A1", "m", 100, 100, { srcIn: 500 }),
    ],
    // A video dissolve has no fade curve: its shape is never warned about.
    transitions: [transition("tv", "V1", 100, 10, { fadeShape: shape }), transition("ta", "A1", 100, 10, { fadeShape: shape })],
    metas: { m: meta("m.mov", videoInfo({ nbFrames: 5000 })) },
  });
}

const shapeWarnings = (ws: ExportWarning[]) => ws.filter((w) => w.subject?.startsWith("fadeShape ")).map((w) => w.message);

describe("audio crossfade shapes", () => {
  it.each([
    ["linear", "Cross Fade (0dB)", []],
    ["equal-power", "Cross Fade (+3dB)", []],
    [
      "exponential",
      "Cross Fade (0dB)",
      ['1 exponential audio crossfade(s) were written as "Cross Fade (0dB)"; xmeml has only the 0dB and +3dB cross fades'],
    ],
  ] as const)("FCP7 XML writes a %s crossfade as %s", (shape, effect, warned) => {
    for (const target of ["premiere", "fcp", "resolve", "avid", "neutral"] as const) {
      const r = sequenceToXmeml(writerInput(fixture(shape), { target }));
      const names = XmlNode.parse(r.text)!
        .descendants("transitionitem")
        .map((t) => [t.firstDescendant("mediatype")!.allText(), t.firstDescendant("name")!.allText()]);
      expect(names).toEqual([
        ["video", "Cross Dissolve"],
        ["audio", effect],
      ]);
      expect(shapeWarnings(r.warnings), target).toEqual(warned);
    }
  });

  it.each([
    [
      "linear",
      ['1 linear audio crossfade(s) were written as "Audio Crossfade", which Final Cut plays as a +3dB fade; FCPXML states no fade shape'],
    ],
    ["equal-power", []],
    [
      "exponential",
      [
        '1 exponential audio crossfade(s) were written as "Audio Crossfade", which Final Cut plays as a +3dB fade; FCPXML states no fade shape',
      ],
    ],
  ] as const)("FCPXML warns about a %s crossfade where it is not Final Cut's own", (shape, warned) => {
    for (const target of ["fcp", "resolve"] as const) {
      const r = sequenceToFcpxml(writerInput(fixture(shape), { target }));
      expect(shapeWarnings(r.warnings)).toEqual(warned);
      expect(r.text).toContain('<filter-audio ref="r4" name="Audio Crossfade"/>');
    }
  });

  it.each([
    ["linear", []],
    ["equal-power", ["1 equal-power audio dissolve(s) were written without their fade curve; AAF's Mono Audio Dissolve is a linear fade"]],
    ["exponential", ["1 exponential audio dissolve(s) were written without their fade curve; AAF's Mono Audio Dissolve is a linear fade"]],
  ] as const)("AAF warns about a %s crossfade unless it is linear", (shape, warned) => {
    expect(shapeWarnings(sequenceToAaf(writerInput(fixture(shape))).warnings)).toEqual(warned);
  });

  it.each(["linear", "exponential"] as const)("the EDL says a %s crossfade's shape is not carried", (shape) => {
    for (const target of ["premiere", "fcp", "resolve", "avid", "neutral"] satisfies ExportTarget[]) {
      const r = sequenceToCmx3600(writerInput(fixture(shape), { target }));
      expect(r.warnings.map((w) => w.message)).toContain(
        "transitions were written as CMX dissolves (D) — the shape and any custom curve are not carried",
      );
    }
  });

  it.each(["linear", "exponential"] as const)("OpenTimelineIO keeps a %s crossfade's shape with the transition", (shape) => {
    const r = sequenceToOtio(writerInput(fixture(shape)));
    const [, a1] = JSON.parse(r.text).tracks.children;
    const t = a1.children.find((c: { OTIO_SCHEMA: string }) => c.OTIO_SCHEMA === "Transition.1");
    expect(t.metadata.splicewright.fadeShape).toBe(shape);
    expect(shapeWarnings(r.warnings)).toEqual([]);
  });

  it("counts in AAF only the crossfades it writes", () => {
    const f = fixture("exponential");
    // A fade out of the last clip has no clip after it: AAF drops it.
    f.doc.transitions.push(transition("out", "A1", 200, 8, { alignment: "end", fadeShape: "exponential" }));
    const r = sequenceToAaf(writerInput(f));
    expect(shapeWarnings(r.warnings)).toEqual([
      "1 exponential audio dissolve(s) were written without their fade curve; AAF's Mono Audio Dissolve is a linear fade",
    ]);
    expect(r.warnings.some((w) => w.code === "TRANSITIONS_DROPPED" && w.subject === "out")).toBe(true);
  });

  it("counts each shape once in a file with several", () => {
    const f = fixture("linear");
    f.doc.clips.push(clip("a3", "A1", "m", 200, 100, { srcIn: 900 }));
    f.doc.transitions.push(transition("tb", "A1", 200, 8, { fadeShape: "linear" }));
    expect(shapeWarnings(sequenceToFcpxml(writerInput(f, { target: "fcp" })).warnings)).toEqual([
      '2 linear audio crossfade(s) were written as "Audio Crossfade", which Final Cut plays as a +3dB fade; FCPXML states no fade shape',
    ]);
  });
});
