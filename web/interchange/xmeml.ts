// FCP7 interchange XML (xmeml version 4) in the dialects its readers expect.
// The plan numbers media and clip items and finds the losses; the clip items
// are written by their own unit; this file lays out the sequence around them.
import { transitionZone, type Marker, type Rational, type SequenceDoc, type Track, type TransitionRecord } from "../model";
import { parseHexColor } from "./common";
import { checkedFrameRate } from "./time";
import type { WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";
import { xmlProlog, XmlOut } from "./xml";
import { ClipItems } from "./xmeml/clipItem";
import { xmemlDialects, type XmemlDialect } from "./xmeml/dialect";
import { flag, int, rateOut, timecodeOut } from "./xmeml/elements";
import { edgesUnderTransitions, warnXmemlLosses, XmemlPlan, type EdgesUnderTransitions } from "./xmeml/plan";

export { levelFromDb } from "./xmeml/clipItem";
export { xmemlDialects, type XmemlDialect } from "./xmeml/dialect";

const NIL_UUID = "00000000-0000-0000-0000-000000000000";

export function sequenceToXmeml(input: WriterInput): WriterResult {
  const { doc } = input;
  const d = xmemlDialects[input.target ?? "neutral"] ?? xmemlDialects.neutral;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const w = new ExportWarnings();
  const plan = new XmemlPlan(input);
  warnXmemlLosses(doc, plan, seqRate, w);
  const edges: EdgesUnderTransitions = d.minusOneAtTransitions
    ? edgesUnderTransitions(doc, plan, seqRate)
    : { head: new Map(), tail: new Map() };

  const o = new XmlOut(0, new Map(), "pieces");
  const tracks = new TrackItems(o, d, plan, new ClipItems(o, d, plan, edges, s), doc, seqRate);
  // Written in output order, so the first clip item of a media defines its file.
  o.raw(xmlProlog("<!DOCTYPE xmeml>"));
  o.start("xmeml", [["version", "4"]]).start("sequence", [["id", "sequence-1"]]);
  if (d.sequenceUuid) o.leaf("uuid", input.idFactory ? input.idFactory() : NIL_UUID);
  o.leaf("name", input.name).leaf("duration", int(doc.durationFrames()));
  rateOut(o, seqRate);
  timecodeOut(o, s.startTcFrames, seqRate, s.dropFrame, null);
  o.leaf("in", "-1").leaf("out", "-1");
  o.start("media").start("video").start("format").start("samplecharacteristics");
  rateOut(o, seqRate);
  o.leaf("width", int(s.width)).leaf("height", int(s.height)).close().close();
  for (const t of doc.tracksOf("video")) tracks.write(t);
  o.close().start("audio").start("format").start("samplecharacteristics");
  o.leaf("depth", "16").leaf("samplerate", int(s.audioSampleRate)).close().close();
  for (const t of doc.tracksOf("audio")) tracks.write(t);
  o.close().close();
  for (const m of doc.markers) markerOut(o, d, m);
  o.close().close();
  return { text: o.done(), warnings: w.list };
}

/** Each track's clip and transition items, then its state. */
class TrackItems {
  private readonly transitionsOf = new Map<string, TransitionRecord[]>();

  constructor(
    private readonly o: XmlOut,
    private readonly d: XmemlDialect,
    private readonly plan: XmemlPlan,
    private readonly clips: ClipItems,
    doc: SequenceDoc,
    private readonly seqRate: Rational,
  ) {
    for (const t of doc.transitions) {
      if (!this.transitionsOf.has(t.trackId)) this.transitionsOf.set(t.trackId, []);
      this.transitionsOf.get(t.trackId)!.push(t);
    }
  }

  write(track: Track): void {
    const o = this.o;
    // A transition comes before the clip that starts with it, as readers expect.
    const starts = (this.transitionsOf.get(track.id) ?? []).map((t) => ({ at: transitionZone(t).start, t }));
    starts.sort((a, b) => a.at - b.at);
    o.start("track");
    // Clips come in record order (clipsOf sorts them): each transition goes in before the clips at or after its start.
    let k = 0;
    for (const p of this.plan.plansOfTrack(track.id)) {
      while (k < starts.length && starts[k].at <= p.clip.recStart) transitionOut(o, starts[k++].t, track.kind, this.seqRate);
      this.clips.write(p);
    }
    while (k < starts.length) transitionOut(o, starts[k++].t, track.kind, this.seqRate);
    o.leaf("enabled", flag(!track.muted)).leaf("locked", flag(track.locked));
    if (track.kind === "audio" && this.d.outputChannelIndex) o.leaf("outputchannelindex", int((track.index % 2) + 1));
    o.close();
  }
}

function transitionOut(o: XmlOut, t: TransitionRecord, mediatype: "video" | "audio", seqRate: Rational): void {
  const z = transitionZone(t);
  const name = t.kind !== "audio-crossfade" ? "Cross Dissolve" : t.fadeShape === "equal-power" ? "Cross Fade (+3dB)" : "Cross Fade (0dB)";
  o.start("transitionitem");
  rateOut(o, seqRate);
  o.leaf("start", int(z.start))
    .leaf("end", int(z.start + t.durFrames))
    .leaf("alignment", t.alignment);
  o.repeat(`transition effect ${name} ${mediatype}`, (b) => {
    b.start("effect").leaf("name", name).leaf("effectid", name).leaf("effectcategory", "Dissolve").leaf("effecttype", "transition");
    b.leaf("mediatype", mediatype).leaf("wipecode", "0").leaf("wipeaccuracy", "100").leaf("startratio", "0").leaf("endratio", "1");
    b.leaf("reverse", "FALSE").close();
  });
  o.close();
}

function markerOut(o: XmlOut, d: XmemlDialect, m: Marker): void {
  const rgb = d.markerColor ? parseHexColor(m.color) : null;
  o.start("marker")
    .leaf("name", m.label ?? "")
    .leaf("comment", "")
    .leaf("in", int(m.frame))
    .leaf("out", "-1");
  if (rgb) {
    o.start("color")
      .leaf("alpha", "0")
      .leaf("red", int(rgb[0] * 257))
      .leaf("green", int(rgb[1] * 257))
      .leaf("blue", int(rgb[2] * 257));
    o.close();
  }
  o.close();
}
