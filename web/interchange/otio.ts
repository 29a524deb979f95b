// OpenTimelineIO JSON: the full track structure, with this system's own
// fields under metadata.splicewright.
import { cloneKeyframes, clipEnd, transitionHeadTail, type Clip, type Marker, type Track, type TransitionRecord } from "../model";
import { flatText, parseHexColor, TextChunks, warnDeliverables } from "./common";
import { fileUrl } from "./names";
import { checkedFrameRate, otioRationalTime } from "./time";
import type { ExportMediaMeta, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";

export const SW_NAMESPACE = "splicewright";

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

const sw = (v: unknown) => ({ [SW_NAMESPACE]: v });
const copy = <T>(v: T): T => (v == null ? v : JSON.parse(JSON.stringify(v)));

// The document is written as JSON.stringify(timeline, null, 2) writes it, but
// without building the tree: the shapes every clip repeats are text with the
// constant runs joined, and the rest goes through JSON.stringify at its depth.
const INDENTS: string[] = [""];
function indent(depth: number): string {
  while (INDENTS.length <= depth) INDENTS.push(flatText(INDENTS[INDENTS.length - 1] + "  "));
  return INDENTS[depth];
}

/** A value as JSON.stringify(·, null, 2) writes it inside a document, its first line at `depth`. */
function jsonAt(value: unknown, depth: number): string {
  const text = JSON.stringify(value, null, 2);
  return depth === 0 ? text : text.replace(/\n/g, "\n" + indent(depth));
}

/** A number as JSON writes it. */
const num = (v: number): string => (Number.isFinite(v) ? String(v) : "null");

// Depths of the repeated shapes: timeline 0, its stack 1, markers 3, tracks 3, their children 5.
const CHILD = 5;
const I3 = indent(3);
const I4 = indent(4);
const I5 = indent(5);
const I6 = indent(6);
const I7 = indent(7);
const I8 = indent(8);

/** Time ranges at the sequence's rate as children's `source_range`: the text around start and duration. */
function rangeParts(rate: string): [string, string, string] {
  const rt = (key: string) => `${I7}"${key}": {\n${I8}"OTIO_SCHEMA": "RationalTime.1",\n${I8}"value": `;
  return [
    flatText(`{\n${I7}"OTIO_SCHEMA": "TimeRange.1",\n${rt("duration")}`),
    flatText(`,\n${I8}"rate": ${rate}\n${I7}},\n${rt("start_time")}`),
    flatText(`,\n${I8}"rate": ${rate}\n${I7}}\n${I6}}`),
  ];
}

const CLIP_HEAD = flatText(`{\n${I6}"OTIO_SCHEMA": "Clip.1",\n${I6}"effects": `);
const CLIP_REF = flatText(`,\n${I6}"enabled": true,\n${I6}"markers": [],\n${I6}"media_reference": `);
const CLIP_META = flatText(`,\n${I6}"metadata": {\n${I7}"${SW_NAMESPACE}": {\n${I8}"id": `);
const key8 = (k: string) => flatText(`,\n${I8}"${k}": `);
const [K_MEDIA, K_ROLE, K_START, K_DUR, K_SRCIN, K_GROUP, K_GAIN, K_OPACITY, K_COLOR, K_TRANSFORM, K_KEYFRAMES, K_SPEED] = [
  "mediaId",
  "role",
  "recStart",
  "recDur",
  "srcIn",
  "linkedGroupId",
  "gainDb",
  "opacity",
  "color",
  "transform",
  "keyframes",
  "speed",
].map(key8);
const CLIP_NAME = flatText(`\n${I7}}\n${I6}},\n${I6}"name": `);
const SOURCE_RANGE = flatText(`,\n${I6}"source_range": `);
const CLOSE = flatText(`\n${I5}}`);
const GAP_HEAD = flatText(
  `{\n${I6}"OTIO_SCHEMA": "Gap.1",\n${I6}"effects": [],\n${I6}"enabled": true,\n${I6}"markers": [],\n` +
    `${I6}"metadata": {},\n${I6}"name": ""${SOURCE_RANGE}`,
);
const CHILD_SEP = flatText(`,\n${I5}`);
const FIRST_CHILD = flatText(`[\n${I5}`);
const RT_HEAD = flatText(`{\n${I7}"OTIO_SCHEMA": "RationalTime.1",\n${I7}"value": `);
const T_HEAD = flatText(`{\n${I6}"OTIO_SCHEMA": "Transition.1",\n${I6}"in_offset": ${RT_HEAD}`);
const [K_EDIT, K_TDUR, K_KIND, K_ALIGN, K_FADE] = ["editFrame", "durFrames", "kind", "alignment", "fadeShape"].map(key8);
const T_NAME = flatText(`\n${I7}}\n${I6}},\n${I6}"name": `);
const T_OUT = flatText(`,\n${I6}"out_offset": ${RT_HEAD}`);
const M_HEAD = flatText(`{\n${I4}"OTIO_SCHEMA": "Marker.2",\n${I4}"color": `);
const M_COLOR = flatText(`,\n${I6}"color": `);
const M_NAME = flatText(`\n${I5}}\n${I4}},\n${I4}"name": `);
const M_END = flatText(`\n${I3}}`);

// A clip, transition or marker is written from its fields when each has the
// type the model gives it; anything else goes through JSON.stringify as the
// built object.
const isClipShaped = (c: Clip) =>
  typeof c.id === "string" &&
  typeof c.mediaId === "string" &&
  typeof c.role === "string" &&
  typeof c.recStart === "number" &&
  typeof c.recDur === "number" &&
  typeof c.srcIn === "number" &&
  (c.linkedGroupId === null || typeof c.linkedGroupId === "string") &&
  typeof c.gainDb === "number" &&
  typeof c.opacity === "number" &&
  typeof c.label === "string";
const isTransitionShaped = (t: TransitionRecord) =>
  typeof t.id === "string" &&
  typeof t.editFrame === "number" &&
  typeof t.durFrames === "number" &&
  typeof t.kind === "string" &&
  typeof t.alignment === "string" &&
  typeof t.fadeShape === "string";
const isMarkerShaped = (m: Marker) =>
  typeof m.id === "string" && typeof m.frame === "number" && typeof m.label === "string" && typeof m.color === "string";

export function sequenceToOtio(input: WriterInput): WriterResult {
  const { doc } = input;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const seqFps = seqRate.num / seqRate.den;
  const w = new ExportWarnings();
  warnDeliverables(doc, w);
  const rt = (frames: number, rate = seqRate) => otioRationalTime(frames, rate);
  const range = (start: number, duration: number, rate = seqRate) => ({
    OTIO_SCHEMA: "TimeRange.1",
    duration: rt(duration, rate),
    start_time: rt(start, rate),
  });
  const [RANGE_A, RANGE_B, RANGE_C] = rangeParts(num(seqFps));
  const RANGE_END = flatText(RANGE_C + CLOSE);
  const RANGE_END_SEP = flatText(RANGE_END + CHILD_SEP);
  /** What comes before a child of a track after what `after` names (see clipOut). */
  const separator = (after: number) => (after === 2 ? RANGE_END_SEP : after === 1 ? CHILD_SEP : FIRST_CHILD);

  // What a clip takes from its media, made once per media: its warnings on the
  // first clip, the media reference as written at a child's depth, and the
  // constant text of a clip up to its id after each kind of predecessor.
  interface MediaRef {
    meta: ExportMediaMeta;
    mfps: number;
    differs: boolean;
    text: string;
    afterEffects: string;
    /** After a clip or gap whose range end is still to be written. */
    afterRange: string;
    /** After any other child. */
    afterChild: string;
    /** The first child of its track. */
    first: string;
    /** The text from the media id to the record start for the role last seen, and for the others. */
    role: string | undefined;
    mid: string;
    mids: Map<string, string>;
  }
  const refs = new Map<string, MediaRef>();
  const refOf = (id: string): MediaRef => {
    let ref = refs.get(id);
    if (ref !== undefined) return ref;
    const m = input.media(id);
    const mrate = checkedFrameRate(m.info.frameRate);
    const mfps = mrate.num / mrate.den;
    const differs = Math.abs(mfps - seqFps) >= 0.000001;
    if (!m.path) {
      w.add("MEDIA_UNRESOLVED", `media ${id} has no path — written as an ExternalReference with an empty target_url`, id);
    }
    if (differs) {
      w.add("MIXED_RATES", `media ${id} runs at a different rate than the sequence — its available_range is written in the media's own rate`, id);
    }
    const refMeta: Record<string, unknown> = { mediaId: id, reel: m.reel, sourceTcFrames: m.sourceTcFrames };
    if (m.umid !== undefined) refMeta.umid = m.umid;
    if (m.extra !== undefined) refMeta.extra = { ...m.extra };
    const reference = {
      OTIO_SCHEMA: "ExternalReference.1",
      available_image_bounds: null,
      // Media without a frame count still have a duration to give the range.
      available_range: range(m.sourceTcFrames, m.info.nbFrames ?? Math.max(0, Math.round(m.info.durationSec * mfps)), mrate),
      metadata: sw(refMeta),
      name: m.name,
      target_url: fileUrl(m.path),
    };
    const text = jsonAt(reference, CHILD + 1);
    const afterEffects = flatText(CLIP_REF + text + CLIP_META);
    const lead = CLIP_HEAD + "[]" + afterEffects;
    ref = {
      meta: m,
      mfps,
      differs,
      text,
      afterEffects,
      afterRange: flatText(RANGE_END_SEP + lead),
      afterChild: flatText(CHILD_SEP + lead),
      first: flatText(FIRST_CHILD + lead),
      role: undefined,
      mid: "",
      mids: new Map(),
    };
    refs.set(id, ref);
    return ref;
  };

  const effectsOf = (clip: Clip) =>
    clip.speed
      ? [{ OTIO_SCHEMA: "LinearTimeWarp.1", effect_name: "LinearTimeWarp", metadata: {}, name: "", time_scalar: clip.speed.num / clip.speed.den }]
      : [];
  const sourceStart = (clip: Clip, ref: MediaRef) => {
    const src = ref.meta.sourceTcFrames + clip.srcIn;
    return ref.differs ? Math.round((src * seqFps) / ref.mfps) : src;
  };

  /** The clip as an object, for what the text path does not take. */
  const clipJson = (clip: Clip, ref: MediaRef) => ({
    OTIO_SCHEMA: "Clip.1",
    effects: effectsOf(clip),
    enabled: true,
    markers: [],
    media_reference: JSON.parse(ref.text),
    metadata: sw({
      id: clip.id,
      mediaId: clip.mediaId,
      role: clip.role,
      recStart: clip.recStart,
      recDur: clip.recDur,
      srcIn: clip.srcIn,
      linkedGroupId: clip.linkedGroupId,
      gainDb: clip.gainDb,
      opacity: clip.opacity,
      color: copy(clip.color) ?? null,
      transform: copy(clip.transform) ?? null,
      keyframes: cloneKeyframes(clip.keyframes ?? null),
      speed: copy(clip.speed) ?? null,
    }),
    name: clip.label,
    source_range: range(sourceStart(clip, ref), clip.recDur),
  });

  const valueAt = (v: object | null | undefined, depth: number) => (v == null ? "null" : jsonAt(v, depth));
  const UNSET = flatText(K_COLOR + "null" + K_TRANSFORM + "null" + K_KEYFRAMES + "null" + K_SPEED + "null" + CLIP_NAME);
  const RANGE_HEAD = flatText(SOURCE_RANGE + RANGE_A);
  // Neighbouring clips mostly share their length, gain and opacity: the text
  // around those values is kept from the clip before.
  let lastDur = NaN;
  let durText = "";
  let rangeText = "";
  let lastGain = NaN;
  let lastOpacity = NaN;
  let gainText = "";
  let nullGroupGainText = "";
  /**
   * A clip's text from the separator before it, leaving the end of its range
   * to whatever follows. `after` is what came before it in its track: 0
   * nothing, 1 a complete child, 2 a clip or gap whose range end is pending.
   * Returns what the next child follows.
   */
  const clipOut = (clip: Clip, after: number): number => {
    const ref = refOf(clip.mediaId);
    if (!isClipShaped(clip)) {
      out.push(separator(after) + jsonAt(clipJson(clip, ref), CHILD));
      return 1;
    }
    let mid = ref.mid;
    if (clip.role !== ref.role) {
      const known = ref.mids.get(clip.role);
      mid = known ?? flatText(K_MEDIA + JSON.stringify(clip.mediaId) + K_ROLE + JSON.stringify(clip.role) + K_START);
      if (known === undefined) ref.mids.set(clip.role, mid);
      ref.role = clip.role;
      ref.mid = mid;
    }
    const dur = clip.recDur;
    if (dur !== lastDur) {
      lastDur = dur;
      durText = flatText(K_DUR + num(dur) + K_SRCIN);
      rangeText = flatText(RANGE_HEAD + num(Math.trunc(dur) || 0) + RANGE_B);
    }
    const unset = clip.color == null && clip.transform == null && !clip.keyframes && clip.speed == null;
    let tail: string;
    if (unset) {
      if (clip.gainDb !== lastGain || clip.opacity !== lastOpacity) {
        lastGain = clip.gainDb;
        lastOpacity = clip.opacity;
        gainText = flatText(K_GAIN + num(lastGain) + K_OPACITY + num(lastOpacity) + UNSET);
        nullGroupGainText = flatText(K_GROUP + "null" + gainText);
      }
      tail = clip.linkedGroupId === null ? nullGroupGainText : K_GROUP + JSON.stringify(clip.linkedGroupId) + gainText;
    } else {
      tail =
        K_GROUP +
        (clip.linkedGroupId === null ? "null" : JSON.stringify(clip.linkedGroupId)) +
        K_GAIN +
        num(clip.gainDb) +
        K_OPACITY +
        num(clip.opacity) +
        K_COLOR +
        valueAt(clip.color, CHILD + 3) +
        K_TRANSFORM +
        valueAt(clip.transform, CHILD + 3) +
        K_KEYFRAMES +
        valueAt(clip.keyframes ? cloneKeyframes(clip.keyframes) : null, CHILD + 3) +
        K_SPEED +
        valueAt(clip.speed, CHILD + 3) +
        CLIP_NAME;
    }
    out.push(
      (clip.speed
        ? separator(after) + CLIP_HEAD + jsonAt(effectsOf(clip), CHILD + 1) + ref.afterEffects
        : after === 2
          ? ref.afterRange
          : after === 1
            ? ref.afterChild
            : ref.first) +
        JSON.stringify(clip.id) +
        mid +
        num(clip.recStart) +
        durText +
        num(clip.srcIn) +
        tail +
        JSON.stringify(clip.label) +
        rangeText +
        num(Math.trunc(sourceStart(clip, ref)) || 0),
    );
    return 2;
  };
  // A gap leaves its range end pending as a clip does.
  const GAP_LEAD = flatText(GAP_HEAD + RANGE_A);
  let lastGap = NaN;
  let gapText = "";
  let gapAfterRange = "";
  const gapOut = (frames: number, after: number): number => {
    if (frames !== lastGap) {
      lastGap = frames;
      gapText = flatText(GAP_LEAD + num(Math.trunc(frames) || 0) + RANGE_B + "0");
      gapAfterRange = flatText(RANGE_END_SEP + gapText);
    }
    out.push(after === 2 ? gapAfterRange : separator(after) + gapText);
    return 2;
  };

  const transitionJson = (t: TransitionRecord) => {
    const { head } = transitionHeadTail(t);
    return {
      OTIO_SCHEMA: "Transition.1",
      in_offset: rt(head),
      metadata: sw({
        id: t.id,
        editFrame: t.editFrame,
        durFrames: t.durFrames,
        kind: t.kind,
        alignment: t.alignment,
        fadeShape: t.fadeShape,
      }),
      name: t.kind,
      out_offset: rt(t.durFrames - head),
      transition_type: "SMPTE_Dissolve",
    };
  };
  const T_META = flatText(`,\n${I7}"rate": ${num(seqFps)}\n${I6}},\n${I6}"metadata": {\n${I7}"${SW_NAMESPACE}": {\n${I8}"id": `);
  const T_END = flatText(`,\n${I7}"rate": ${num(seqFps)}\n${I6}},\n${I6}"transition_type": "SMPTE_Dissolve"${CLOSE}`);
  const transitionText = (t: TransitionRecord): string => {
    if (!isTransitionShaped(t)) return jsonAt(transitionJson(t), CHILD);
    const { head } = transitionHeadTail(t);
    const kind = JSON.stringify(t.kind);
    return (
      T_HEAD +
      num(Math.trunc(head) || 0) +
      T_META +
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
      T_END
    );
  };

  const out = new TextChunks("pieces");
  /** An array of children at `depth` + 1 as JSON writes it, each child's text made by `each`. */
  const children = <T>(list: readonly T[], depth: number, each: (item: T, first: boolean) => void): void => {
    if (list.length === 0) {
      out.push("[]");
      return;
    }
    out.push("[\n" + indent(depth + 1));
    list.forEach((item, i) => each(item, i === 0));
    out.push("\n" + indent(depth) + "]");
  };
  /** The members of an object after the one written last, from the object that holds them. */
  const restOf = (members: Record<string, unknown>, depth: number): string => "," + jsonAt(members, depth).slice(1);

  const trackOut = (track: Track): void => {
    out.push(`{\n${indent(4)}"OTIO_SCHEMA": "Track.1",\n${indent(4)}"children": `);
    const own = doc.transitions.filter((t) => t.trackId === track.id);
    // First transition at each edit frame, looked up per clip without a scan.
    const atCut = new Map<number, TransitionRecord>();
    for (const t of own) if (!atCut.has(t.editFrame)) atCut.set(t.editFrame, t);
    const placed = new Set<TransitionRecord>();
    let after = 0;
    let pos = 0;
    for (const clip of doc.clipsOf(track.id)) {
      if (clip.recStart > pos) after = gapOut(clip.recStart - pos, after);
      const t = atCut.get(clip.recStart);
      if (t && !placed.has(t)) {
        placed.add(t);
        out.push(separator(after) + transitionText(t));
        after = 1;
      }
      after = clipOut(clip, after);
      pos = Math.max(pos, clipEnd(clip));
    }
    for (const t of own) {
      if (placed.has(t)) continue;
      out.push(separator(after) + transitionText(t));
      after = 1;
    }
    out.push(after === 2 ? RANGE_END + "\n" + indent(4) + "]" : after === 1 ? "\n" + indent(4) + "]" : "[]");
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
  };

  const markerJson = (m: Marker) => ({
    OTIO_SCHEMA: "Marker.2",
    color: otioMarkerColor(m.color),
    comment: "",
    marked_range: range(m.frame, 0),
    metadata: sw({ id: m.id, color: m.color }),
    name: m.label,
  });

  const M_RANGE = flatText(
    `,\n${I4}"comment": "",\n${I4}"marked_range": {\n${I5}"OTIO_SCHEMA": "TimeRange.1",\n` +
      `${I5}"duration": {\n${I6}"OTIO_SCHEMA": "RationalTime.1",\n${I6}"value": 0,\n${I6}"rate": ${num(seqFps)}\n${I5}},\n` +
      `${I5}"start_time": {\n${I6}"OTIO_SCHEMA": "RationalTime.1",\n${I6}"value": `,
  );
  const M_META = flatText(`,\n${I6}"rate": ${num(seqFps)}\n${I5}}\n${I4}},\n${I4}"metadata": {\n${I5}"${SW_NAMESPACE}": {\n${I6}"id": `);
  const colorNames = new Map<string, string>();
  const markerText = (m: Marker): string => {
    if (!isMarkerShaped(m)) return jsonAt(markerJson(m), 3);
    let color = colorNames.get(m.color);
    if (color === undefined) colorNames.set(m.color, (color = JSON.stringify(otioMarkerColor(m.color))));
    return (
      M_HEAD +
      color +
      M_RANGE +
      num(Math.trunc(m.frame) || 0) +
      M_META +
      JSON.stringify(m.id) +
      M_COLOR +
      JSON.stringify(m.color) +
      M_NAME +
      JSON.stringify(m.label) +
      M_END
    );
  };

  const media: Record<string, unknown> = {};
  for (const id of [...doc.mediaRefs.keys()].sort()) media[id] = copy(doc.mediaRefs.get(id));
  const head = {
    OTIO_SCHEMA: "Timeline.1",
    global_start_time: rt(s.startTcFrames),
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
  out.push(headText.slice(0, headText.length - 2) + `,\n${indent(1)}"tracks": {\n${indent(2)}"OTIO_SCHEMA": "Stack.1",\n${indent(2)}"children": `);
  const tracks = [...doc.tracksOf("video"), ...doc.tracksOf("audio")];
  children(tracks, 2, (track, first) => {
    if (!first) out.push(",\n" + indent(3));
    trackOut(track);
  });
  out.push(`,\n${indent(2)}"effects": [],\n${indent(2)}"enabled": true,\n${indent(2)}"markers": `);
  children(doc.markers, 2, (m, first) => out.push((first ? "" : ",\n" + indent(3)) + markerText(m)));
  out.push(`,\n${indent(2)}"metadata": {},\n${indent(2)}"name": "tracks",\n${indent(2)}"source_range": null\n${indent(1)}}\n}\n`);
  return { text: out.text(), warnings: w.list };
}
