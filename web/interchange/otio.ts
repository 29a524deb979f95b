// OpenTimelineIO JSON: the full track structure, with this system's own
// fields under metadata.splicewright.
import { cloneKeyframes, clipEnd, transitionHeadTail, type Clip, type Marker, type Track, type TransitionRecord } from "../model";
import { parseHexColor, warnDeliverables } from "./common";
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
  const metas = new Map<string, ExportMediaMeta>();
  const metaOf = (id: string) => {
    if (!metas.has(id)) metas.set(id, input.media(id));
    return metas.get(id)!;
  };

  const clipJson = (clip: Clip) => {
    const m = metaOf(clip.mediaId);
    const mrate = checkedFrameRate(m.info.frameRate);
    const mfps = mrate.num / mrate.den;
    const differs = Math.abs(mfps - seqFps) >= 0.000001;
    if (!m.path) {
      w.add("MEDIA_UNRESOLVED", `media ${clip.mediaId} has no path — written as an ExternalReference with an empty target_url`, clip.mediaId);
    }
    if (differs) {
      w.add(
        "MIXED_RATES",
        `media ${clip.mediaId} runs at a different rate than the sequence — its available_range is written in the media's own rate`,
        clip.mediaId,
      );
    }
    const src = m.sourceTcFrames + clip.srcIn;
    const refMeta: Record<string, unknown> = { mediaId: clip.mediaId, reel: m.reel, sourceTcFrames: m.sourceTcFrames };
    if (m.umid !== undefined) refMeta.umid = m.umid;
    if (m.extra !== undefined) refMeta.extra = { ...m.extra };
    return {
      OTIO_SCHEMA: "Clip.1",
      effects: clip.speed
        ? [{ OTIO_SCHEMA: "LinearTimeWarp.1", effect_name: "LinearTimeWarp", metadata: {}, name: "", time_scalar: clip.speed.num / clip.speed.den }]
        : [],
      enabled: true,
      markers: [],
      media_reference: {
        OTIO_SCHEMA: "ExternalReference.1",
        available_image_bounds: null,
        // Media without a frame count still have a duration to give the range.
        available_range: range(m.sourceTcFrames, m.info.nbFrames ?? Math.max(0, Math.round(m.info.durationSec * mfps)), mrate),
        metadata: sw(refMeta),
        name: m.name,
        target_url: fileUrl(m.path),
      },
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
      source_range: range(differs ? Math.round((src * seqFps) / mfps) : src, clip.recDur),
    };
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

  const trackJson = (track: Track) => {
    const children: unknown[] = [];
    const placed = new Set<TransitionRecord>();
    const own = doc.transitions.filter((t) => t.trackId === track.id);
    // First transition at each edit frame, looked up per clip without a scan.
    const atCut = new Map<number, TransitionRecord>();
    for (const t of own) if (!atCut.has(t.editFrame)) atCut.set(t.editFrame, t);
    let pos = 0;
    for (const clip of doc.clipsOf(track.id)) {
      if (clip.recStart > pos) {
        children.push({
          OTIO_SCHEMA: "Gap.1",
          effects: [],
          enabled: true,
          markers: [],
          metadata: {},
          name: "",
          source_range: range(0, clip.recStart - pos),
        });
      }
      const t = atCut.get(clip.recStart);
      if (t && !placed.has(t)) {
        placed.add(t);
        children.push(transitionJson(t));
      }
      children.push(clipJson(clip));
      pos = Math.max(pos, clipEnd(clip));
    }
    for (const t of own) if (!placed.has(t)) children.push(transitionJson(t));
    return {
      OTIO_SCHEMA: "Track.1",
      children,
      effects: [],
      enabled: !track.muted,
      kind: track.kind === "video" ? "Video" : "Audio",
      markers: [],
      metadata: sw({ id: track.id, index: track.index, muted: track.muted, solo: track.solo, locked: track.locked }),
      name: track.name,
      source_range: null,
    };
  };

  const markerJson = (m: Marker) => ({
    OTIO_SCHEMA: "Marker.2",
    color: otioMarkerColor(m.color),
    comment: "",
    marked_range: range(m.frame, 0),
    metadata: sw({ id: m.id, color: m.color }),
    name: m.label,
  });

  const media: Record<string, unknown> = {};
  for (const id of [...doc.mediaRefs.keys()].sort()) media[id] = copy(doc.mediaRefs.get(id));
  const timeline = {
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
    tracks: {
      OTIO_SCHEMA: "Stack.1",
      children: [...doc.tracksOf("video"), ...doc.tracksOf("audio")].map(trackJson),
      effects: [],
      enabled: true,
      markers: doc.markers.map(markerJson),
      metadata: {},
      name: "tracks",
      source_range: null,
    },
  };
  return { text: JSON.stringify(timeline, null, 2) + "\n", warnings: w.list };
}
