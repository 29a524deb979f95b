// OpenTimelineIO JSON: the full track structure, with this system's own
// fields under metadata.splicewright. Clips and gaps are written by
// otio/clips, the layout's pieces are otio/text's; this file writes the
// timeline, its tracks, transitions and markers around them.
import { clipEnd, transitionHeadTail, type Marker, type Rational, type SequenceDoc, type Track, type TransitionRecord } from "../model";
import { flatText, parseHexColor, TextChunks, warnDeliverables } from "./common";
import { ChildSeparators, ClipChildren, MediaRefs, otioRange, type After } from "./otio/clips";
import { CHILD, CLOSE, I3, I4, I5, I6, I7, I8, indent, jsonAt, key8, num, sw, SW_NAMESPACE } from "./otio/text";
import { checkedFrameRate, otioRationalTime } from "./time";
import type { WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";

export { SW_NAMESPACE } from "./otio/text";

export const OTIO_MARKER_COLORS: ReadonlyArray<[string, [number, number, number]]> = [
  ["PINK", [255, 192, 203]],
  ["RED", [255, 0, 0]],
  ["ORANGE", [255, 165, 0]],
  ["YELLOW", [255, 255, 0]],
  ["GREEN", [0, 255, 0]],
  ["CYAN", [0, 255, 255]],
  ["BLUE", [0, 0, 255]],
  ["PURPLE", [128, 0, 128]],
  ["MAGENTA", [255, 0, 255]],
  ["BLACK", [0, 0, 0]],
  ["WHITE", [255, 255, 255]],
];

export function otioMarkerColor(hex: string): string {
  const rgb = parseHexColor(hex);
  if (!rgb) return "GREEN";
  let best = OTIO_MARKER_COLORS[0][0];
  let bestD = Infinity;
  for (const [name, c] of OTIO_MARKER_COLORS) {
    const d = (c[0] - rgb[0]) ** 2 + (c[1] - rgb[1]) ** 2 + (c[2] - rgb[2]) ** 2;
    if (d < bestD) {
      bestD = d;
      best = name;
    }
  }
  return best;
}

const copy = <T>(v: T): T => (v == null ? v : JSON.parse(JSON.stringify(v)));

export function sequenceToOtio(input: WriterInput): WriterResult {
  const { doc } = input;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const seqFps = seqRate.num / seqRate.den;
  const w = new ExportWarnings();
  warnDeliverables(doc, w);
  const out = new TextChunks("pieces");
  const sep = new ChildSeparators(seqFps);
  const tracks = new TrackChildren(
    out,
    doc,
    sep,
    new ClipChildren(out, new MediaRefs(input, seqFps, sep, w), sep, seqRate),
    new TransitionText(seqRate),
  );
  const markers = new MarkerText(seqRate);

  const media: Record<string, unknown> = {};
  for (const id of [...doc.mediaRefs.keys()].sort()) media[id] = copy(doc.mediaRefs.get(id));
  const head = {
    OTIO_SCHEMA: "Timeline.1",
    global_start_time: otioRationalTime(s.startTcFrames, seqRate),
    metadata: sw({
      schemaVersion: 1,
      generator: input.generator ?? "Splicewright",
      createdAt: input.now ?? "",
      settings: { ...s, frameRate: { ...s.frameRate } },
      media,
    }),
    name: input.name,
  };
  // The head ends with its last member; the stack follows it.
  const headText = jsonAt(head, 0);
  out.push(
    headText.slice(0, headText.length - 2) + `,\n${indent(1)}"tracks": {\n${indent(2)}"OTIO_SCHEMA": "Stack.1",\n${indent(2)}"children": `,
  );
  children(out, [...doc.tracksOf("video"), ...doc.tracksOf("audio")], 2, (track, first) => {
    if (!first) out.push(",\n" + indent(3));
    tracks.write(track);
  });
  out.push(`,\n${indent(2)}"effects": [],\n${indent(2)}"enabled": true,\n${indent(2)}"markers": `);
  children(out, doc.markers, 2, (m, first) => out.push((first ? "" : ",\n" + indent(3)) + markers.text(m)));
  out.push(`,\n${indent(2)}"metadata": {},\n${indent(2)}"name": "tracks",\n${indent(2)}"source_range": null\n${indent(1)}}\n}\n`);
  return { text: out.text(), warnings: w.list };
}

/** An array of children at `depth` + 1 as JSON writes it, each child's text made by `each`. */
function children<T>(out: TextChunks, list: readonly T[], depth: number, each: (item: T, first: boolean) => void): void {
  if (list.length === 0) {
    out.push("[]");
    return;
  }
  out.push("[\n" + indent(depth + 1));
  list.forEach((item, i) => each(item, i === 0));
  out.push("\n" + indent(depth) + "]");
}

/** The members of an object after the one written last, from the object that holds them. */
const restOf = (members: Record<string, unknown>, depth: number): string => "," + jsonAt(members, depth).slice(1);

/** A track: its clips with the gaps before them and the transitions at their starts, then the transitions left over, then its own fields. */
class TrackChildren {
  constructor(
    private readonly out: TextChunks,
    private readonly doc: SequenceDoc,
    private readonly sep: ChildSeparators,
    private readonly clips: ClipChildren,
    private readonly transitions: TransitionText,
  ) {}

  write(track: Track): void {
    const { out, sep } = this;
    out.push(`{\n${indent(4)}"OTIO_SCHEMA": "Track.1",\n${indent(4)}"children": `);
    const own = this.doc.transitions.filter((t) => t.trackId === track.id);
    // First transition at each edit frame, looked up per clip without a scan.
    const atCut = new Map<number, TransitionRecord>();
    for (const t of own) if (!atCut.has(t.editFrame)) atCut.set(t.editFrame, t);
    const placed = new Set<TransitionRecord>();
    let after: After = 0;
    let pos = 0;
    for (const clip of this.doc.clipsOf(track.id)) {
      if (clip.recStart > pos) after = this.clips.gap(clip.recStart - pos, after);
      const t = atCut.get(clip.recStart);
      if (t && !placed.has(t)) {
        placed.add(t);
        out.push(sep.before(after) + this.transitions.text(t));
        after = 1;
      }
      after = this.clips.clip(clip, after);
      pos = Math.max(pos, clipEnd(clip));
    }
    for (const t of own) {
      if (placed.has(t)) continue;
      out.push(sep.before(after) + this.transitions.text(t));
      after = 1;
    }
    out.push(after === 2 ? sep.rangeEnd + "\n" + indent(4) + "]" : after === 1 ? "\n" + indent(4) + "]" : "[]");
    out.push(
      restOf(
        {
          effects: [],
          enabled: !track.muted,
          kind: track.kind === "video" ? "Video" : "Audio",
          markers: [],
          metadata: sw({ id: track.id, index: track.index, muted: track.muted, solo: track.solo, locked: track.locked }),
          name: track.name,
          source_range: null,
        },
        3,
      ),
    );
  }
}

const RT_HEAD = flatText(`{\n${I7}"OTIO_SCHEMA": "RationalTime.1",\n${I7}"value": `);
const T_HEAD = flatText(`{\n${I6}"OTIO_SCHEMA": "Transition.1",\n${I6}"in_offset": ${RT_HEAD}`);
const [K_EDIT, K_TDUR, K_KIND, K_ALIGN, K_FADE] = ["editFrame", "durFrames", "kind", "alignment", "fadeShape"].map(key8);
const T_NAME = flatText(`\n${I7}}\n${I6}},\n${I6}"name": `);
const T_OUT = flatText(`,\n${I6}"out_offset": ${RT_HEAD}`);

// A transition or marker is written from its fields when each has the type
// the model gives it; anything else goes through JSON.stringify as the built object.
const isTransitionShaped = (t: TransitionRecord) =>
  typeof t.id === "string" &&
  typeof t.editFrame === "number" &&
  typeof t.durFrames === "number" &&
  typeof t.kind === "string" &&
  typeof t.alignment === "string" &&
  typeof t.fadeShape === "string";
const isMarkerShaped = (m: Marker) =>
  typeof m.id === "string" && typeof m.frame === "number" && typeof m.label === "string" && typeof m.color === "string";

/** A transition as a track child, at the sequence's rate. */
class TransitionText {
  private readonly meta: string;
  private readonly end: string;

  constructor(private readonly seqRate: Rational) {
    const rate = num(seqRate.num / seqRate.den);
    this.meta = flatText(`,\n${I7}"rate": ${rate}\n${I6}},\n${I6}"metadata": {\n${I7}"${SW_NAMESPACE}": {\n${I8}"id": `);
    this.end = flatText(`,\n${I7}"rate": ${rate}\n${I6}},\n${I6}"transition_type": "SMPTE_Dissolve"${CLOSE}`);
  }

  private json(t: TransitionRecord) {
    const { head } = transitionHeadTail(t);
    return {
      OTIO_SCHEMA: "Transition.1",
      in_offset: otioRationalTime(head, this.seqRate),
      metadata: sw({
        id: t.id,
        editFrame: t.editFrame,
        durFrames: t.durFrames,
        kind: t.kind,
        alignment: t.alignment,
        fadeShape: t.fadeShape,
      }),
      name: t.kind,
      out_offset: otioRationalTime(t.durFrames - head, this.seqRate),
      transition_type: "SMPTE_Dissolve",
    };
  }

  text(t: TransitionRecord): string {
    if (!isTransitionShaped(t)) return jsonAt(this.json(t), CHILD);
    const { head } = transitionHeadTail(t);
    const kind = JSON.stringify(t.kind);
    return (
      T_HEAD +
      num(Math.trunc(head) || 0) +
      this.meta +
      JSON.stringify(t.id) +
      K_EDIT +
      num(t.editFrame) +
      K_TDUR +
      num(t.durFrames) +
      K_KIND +
      kind +
      K_ALIGN +
      JSON.stringify(t.alignment) +
      K_FADE +
      JSON.stringify(t.fadeShape) +
      T_NAME +
      kind +
      T_OUT +
      num(Math.trunc(t.durFrames - head) || 0) +
      this.end
    );
  }
}

const M_HEAD = flatText(`{\n${I4}"OTIO_SCHEMA": "Marker.2",\n${I4}"color": `);
const M_COLOR = flatText(`,\n${I6}"color": `);
const M_NAME = flatText(`\n${I5}}\n${I4}},\n${I4}"name": `);
const M_END = flatText(`\n${I3}}`);

/** A marker of the stack, at the sequence's rate, with the nearest OTIO colour. */
class MarkerText {
  private readonly range: string;
  private readonly meta: string;
  private readonly colorNames = new Map<string, string>();

  constructor(private readonly seqRate: Rational) {
    const rate = num(seqRate.num / seqRate.den);
    this.range = flatText(
      `,\n${I4}"comment": "",\n${I4}"marked_range": {\n${I5}"OTIO_SCHEMA": "TimeRange.1",\n` +
        `${I5}"duration": {\n${I6}"OTIO_SCHEMA": "RationalTime.1",\n${I6}"value": 0,\n${I6}"rate": ${rate}\n${I5}},\n` +
        `${I5}"start_time": {\n${I6}"OTIO_SCHEMA": "RationalTime.1",\n${I6}"value": `,
    );
    this.meta = flatText(`,\n${I6}"rate": ${rate}\n${I5}}\n${I4}},\n${I4}"metadata": {\n${I5}"${SW_NAMESPACE}": {\n${I6}"id": `);
  }

  private json(m: Marker) {
    return {
      OTIO_SCHEMA: "Marker.2",
      color: otioMarkerColor(m.color),
      comment: "",
      marked_range: otioRange(m.frame, 0, this.seqRate),
      metadata: sw({ id: m.id, color: m.color }),
      name: m.label,
    };
  }

  text(m: Marker): string {
    if (!isMarkerShaped(m)) return jsonAt(this.json(m), 3);
    let color = this.colorNames.get(m.color);
    if (color === undefined) this.colorNames.set(m.color, (color = JSON.stringify(otioMarkerColor(m.color))));
    return (
      M_HEAD +
      color +
      this.range +
      num(Math.trunc(m.frame) || 0) +
      this.meta +
      JSON.stringify(m.id) +
      M_COLOR +
      JSON.stringify(m.color) +
      M_NAME +
      JSON.stringify(m.label) +
      M_END
    );
  }
}
