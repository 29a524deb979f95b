// AAF export: the sequence as one composition (a timecode slot and a slot per
// track) over a master clip, file source and tape source per media item,
// stored as a version 4 compound file. Loaded on demand by the export menu.

import { hasKeyframes, rateToFps, roundHalfUp, type TransitionRecord } from "../../model";
import { CfbTree } from "../cfb/tree";
import { writeCompoundFile } from "../cfb/writer";
import { cutLookup, poolMediaOf, warnDeliverables, warnFadeShapes } from "../common";
import { sanitizeReel } from "../names";
import { checkedFrameRate, isNtscRate } from "../time";
import type { WriterInput } from "../types";
import { ExportWarnings, type ExportWarning } from "../warnings";
import { auidBytes, encTimeStamp } from "./encode";
import { metaDictionaryTree } from "./metaDictionary";
import {
  aafEssenceDescriptor,
  aafMobId,
  contentStorage,
  dictionary,
  header,
  identification,
  importDescriptor,
  mob,
  sourceClip,
  timecodeSegment,
  timelineSlot,
  type DataKind,
} from "./objects";
import { AAF_FILE_CLSID, AAF_ROOT_CLSID, AafEncoder, aafFileRoot, type AafRef } from "./storage";
import { aafTrackSequence, type MediaEntry } from "./tracks";

/** The data kinds a media item's mobs carry: what it has, plus any kind a track uses it as. */
function mediaKinds(hasVideo: boolean, hasAudio: boolean, used: ReadonlySet<DataKind> | undefined): DataKind[] {
  const kinds: DataKind[] = [];
  if (hasVideo || used?.has("Picture")) kinds.push("Picture");
  if (hasAudio || !hasVideo || used?.has("Sound")) kinds.push("Sound");
  return kinds;
}

/** Media without a reel get a tape named after the media, kept distinct from every other tape. */
function tapeNameWithoutReel(name: string, used: ReadonlySet<string>): { reel: string; truncated: boolean } {
  const base = sanitizeReel(name, 28, { allowHyphen: true }).reel;
  let reel = base;
  for (let n = 2; used.has(reel); n++) reel = `${base}_${n}`;
  return { reel, truncated: false };
}

const ZERO_MOB_ID = new Uint8Array(32);

export type AafWriterResult = { bytes: Uint8Array; warnings: ExportWarning[] };

export function sequenceToAaf(input: WriterInput): AafWriterResult {
  const w = new ExportWarnings();
  // The object tree is only a step on the way to the storages: nothing here
  // keeps it once they are built, so the collector need not carry it through
  // the compound-file write.
  // Sized for the meta-dictionary, two entries and about 140 bytes per clip
  // (storage and properties) and a few per transition and media item, so the
  // arrays seldom grow and little of them stays untouched.
  const clips = input.doc.clips.length;
  const transitions = input.doc.transitions.length;
  const media = input.doc.mediaRefs.size;
  const e = new AafEncoder(
    new CfbTree(2560 + clips * 3 + transitions * 4 + media * 56, (480 << 10) + clips * 144 + transitions * 320 + media * 3072),
  );
  const meta = metaDictionaryTree();
  const metaDictionary = e.tree.graft(meta.tree, meta.id);
  aafFileRoot(e, metaDictionary, aafHeader(e, input, w));
  const bytes = writeCompoundFile({
    version: 4,
    clsid: auidBytes(AAF_ROOT_CLSID),
    fileClsid: auidBytes(AAF_FILE_CLSID),
    children: e.tree,
  });
  return { bytes, warnings: w.list };
}

/** The file's Header object and everything below it; the warnings go into `w`. */
function aafHeader(e: AafEncoder, input: WriterInput, w: ExportWarnings): AafRef {
  const doc = input.doc;
  const s = doc.settings;
  const now = encTimeStamp(input.now ?? "1970-01-01T00:00:00Z");
  const generator = input.generator ?? "Splicewright";
  const seqRate = checkedFrameRate(s.frameRate);

  const transformed = doc.clips.filter((c) => c.transform);
  if (transformed.length > 0) {
    const n = transformed.length;
    w.add(
      "TRANSFORM_DROPPED",
      `${n} clip${n === 1 ? "" : "s"} carry scale/position/rotation/crop that this format cannot express — they will arrive full-frame`,
      transformed[0].id,
    );
  }
  warnDeliverables(doc, w);

  // Media: tape source, file source and master clip per item.
  const mediaMobs: Array<{ id: Uint8Array; mob: AafRef }> = [];
  const entries = new Map<string, MediaEntry>();
  const usedTapeNames = new Set<string>();
  const kindsUsed = new Map<string, Set<DataKind>>();
  const trackKind = new Map(doc.tracks.map((t) => [t.id, t.kind === "video" ? "Picture" : "Sound"] as const));
  for (const c of doc.clips) {
    const k = trackKind.get(c.trackId);
    if (k === undefined) continue;
    let set = kindsUsed.get(c.mediaId);
    if (!set) kindsUsed.set(c.mediaId, (set = new Set()));
    set.add(k);
  }
  for (const id of doc.mediaRefs.keys()) {
    const m = input.media(id);
    const r = m.info.frameRate;
    const rate = checkedFrameRate(r);
    const frames = m.info.nbFrames != null ? m.info.nbFrames : Math.max(0, roundHalfUp((m.info.durationSec * r.num) / r.den));
    if (m.path === "") w.add("MEDIA_UNRESOLVED", `media ${id} has no file path; Avid will import it offline`, id);
    if (r.num * seqRate.den !== seqRate.num * r.den) {
      w.add(
        "MIXED_RATES",
        `media "${m.name}" runs at ${r.num}/${r.den}, not the sequence's ${seqRate.num}/${seqRate.den}; Avid will conform it by frame count`,
        id,
      );
    }
    const noReel = !/[A-Za-z0-9_-]/.test(m.reel ?? "");
    const tape = noReel ? tapeNameWithoutReel(m.name, usedTapeNames) : sanitizeReel(m.reel, 32, { allowHyphen: true });
    if (!noReel && tape.truncated) {
      w.add("REEL_TRUNCATED", `reel "${m.reel}" written to the tape mob as "${tape.reel}" (Avid tape names are alphanumeric, max 32)`, id);
    }
    usedTapeNames.add(tape.reel);
    const length = Math.max(frames, 1);
    const kinds = mediaKinds(m.info.hasVideo, m.info.hasAudio, kindsUsed.get(id));
    const slotOf = new Map(kinds.map((k, i) => [k, i + 1] as const));
    const tapeId = aafMobId(`${id}#tape`);
    const masterId = aafMobId(`${id}#master`, m.umid);
    const fps = Math.round(rateToFps(rate));
    // The tape and the master clip have one slot per data kind, and every
    // clip points at the slot of its own kind. Each kind has a file mob of
    // its own, with a descriptor of that kind.
    const tapeSlots = kinds.map((k, i) => timelineSlot(e, i + 1, "", r, sourceClip(e, k, length, 0, ZERO_MOB_ID, i + 1)));
    tapeSlots.push(
      timelineSlot(e, kinds.length + 1, "", r, timecodeSegment(e, length, m.sourceTcFrames, fps, s.dropFrame && isNtscRate(r))),
    );
    mediaMobs.push({ id: tapeId, mob: mob(e, "SourceMob", tapeId, tape.reel, now, tapeSlots, importDescriptor(e)) });
    const fileIds = kinds.map((k, i) => {
      const fileId = aafMobId(i === 0 ? `${id}#file` : `${id}#file-${k.toLowerCase()}`);
      const slot = timelineSlot(e, 1, "", r, sourceClip(e, k, length, 0, tapeId, i + 1));
      const descriptor = aafEssenceDescriptor(e, m, frames, s.audioSampleRate, k);
      mediaMobs.push({ id: fileId, mob: mob(e, "SourceMob", fileId, `${m.name}.PHYS`, now, [slot], descriptor) });
      return fileId;
    });
    const masterSlots = kinds.map((k, i) => timelineSlot(e, i + 1, "", r, sourceClip(e, k, length, 0, fileIds[i], 1)));
    mediaMobs.push({ id: masterId, mob: mob(e, "MasterMob", masterId, m.name, now, masterSlots) });
    entries.set(id, { masterId, name: m.name, frames, slotOf, pool: poolMediaOf(id, m) });
  }

  // Composition slots: timecode, then video and audio tracks.
  const seqFps = Math.round(rateToFps(seqRate));
  const slots: AafRef[] = [
    timelineSlot(e, 1, "TC1", seqRate, timecodeSegment(e, Math.max(doc.durationFrames(), 1), s.startTcFrames, seqFps, s.dropFrame)),
  ];
  const around = cutLookup(doc);
  const dissolves: TransitionRecord[] = [];
  for (const track of [...doc.tracksOf("video"), ...doc.tracksOf("audio")]) {
    const segment = aafTrackSequence(e, doc, track, entries, w, around, undefined, dissolves);
    slots.push(timelineSlot(e, slots.length + 1, track.name, seqRate, segment, track.index + 1));
    if (track.locked || track.muted || track.solo) {
      w.add(
        "TRACK_STATE_DROPPED",
        `track "${track.name}" is locked/muted/soloed; AAF carries no track state and Avid will import it live`,
        track.name,
      );
    }
  }
  if (doc.tracks.length === 0) w.add("NO_SEQUENCE", "the sequence has no tracks; the composition holds only a timecode slot");
  // A Mono Audio Dissolve carries no curve of its own: readers fade it linearly.
  warnFadeShapes(
    dissolves,
    ["linear"],
    w,
    (n, shape) => `${n} ${shape} audio dissolve(s) were written without their fade curve; AAF's Mono Audio Dissolve is a linear fade`,
  );

  for (const c of doc.clips) {
    if (c.color)
      w.add("COLOR_DROPPED", "per-clip colour grades are not written to AAF; regrade in Avid or conform from the original", c.id);
    if (c.opacity !== 1) w.add("OPACITY_DROPPED", "per-clip opacity is not written to AAF", c.id);
    if (c.speed) w.add("SPEED_DROPPED", "per-clip retiming is not written to AAF; the clip plays at 100%", c.id);
    if (c.keyframes && hasKeyframes(c))
      w.add("KEYFRAMES_DROPPED", "per-clip animation is not written to AAF; the clip arrives at its static value", c.id);
    if (c.gainDb !== 0) w.add("GAIN_DROPPED", "per-clip audio gain is not written to AAF", c.id);
  }
  const labelled = doc.clips.filter((c) => c.label !== "").length;
  if (labelled > 0) {
    w.add(
      "NAME_SANITIZED",
      `${labelled} clip label(s) are replaced by the source media name; AAF names a timeline clip after its master clip, not per edit`,
    );
  }
  if (doc.clips.some((c) => c.linkedGroupId)) {
    w.add("LINKS_DROPPED", "AAF has no A/V link primitive; picture and sound arrive in Avid as separate, unlinked clips");
  }
  if (doc.markers.length > 0) w.add("MARKERS_DROPPED", `${doc.markers.length} timeline marker(s) are not written to AAF`);

  const compositionId = aafMobId(`${input.name}#composition`);
  const composition = mob(e, "CompositionMob", compositionId, input.name, now, slots);
  const content = contentStorage(e, [{ id: compositionId, mob: composition }, ...mediaMobs]);
  const dict = dictionary(e);
  return header(e, dict, content, identification(e, generator, now), now);
}
