// Clip items of an FCP7 interchange XML track as timeline clips: the file
// they play, their record range (with the media under a neighbouring
// transition made a cut with handles), their effects, and their links.
import type { Clip, Rational, Track, Transform } from "../../model";
import { sequenceToMediaFrames } from "../common";
import { fromXmemlMotion } from "../transformModels";
import type { ExportWarnings } from "../warnings";
import type { XmlNode } from "../xmlnode";
import type { FileTable, XmemlFileInfo } from "./readFiles";
import { childText, dbFromLevel, flagOf, int, num, paramValue, parameterOf, path, readXmemlRate, type TransitionSpan } from "./readValues";

/** The ranges placed on each track, sorted by start, for the overlap check. Ranges on one track never overlap. */
export class PlacedRanges {
  private readonly placed = new Map<string, Array<[number, number]>>();

  private static firstStartingAfter(list: Array<[number, number]>, frame: number): number {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid][0] <= frame) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  overlaps(trackId: string, start: number, end: number): boolean {
    const list = this.placed.get(trackId) ?? [];
    const i = PlacedRanges.firstStartingAfter(list, start);
    // Only the two neighbours can touch [start, end).
    return (i > 0 && list[i - 1][1] > start) || (i < list.length && list[i][0] < end);
  }

  place(trackId: string, start: number, end: number): void {
    if (!this.placed.has(trackId)) this.placed.set(trackId, []);
    const list = this.placed.get(trackId)!;
    list.splice(PlacedRanges.firstStartingAfter(list, start), 0, [start, end]);
  }
}

export interface ClipEffects {
  opacity: number;
  gainDb: number;
  transform: Transform | null;
  /** How many of the item's effects were read; the others are dropped. */
  read: number;
}

/** Opacity, level, basic motion and crop, as the track's kind has them. */
export function readEffects(
  item: XmlNode,
  kind: Track["kind"],
  info: XmemlFileInfo,
  frame: { width: number; height: number },
): ClipEffects {
  let opacity = 1;
  let gainDb = 0;
  let read = 0;
  let basic: XmlNode | null = null;
  let crop: XmlNode | null = null;
  for (const filter of item.childrenNamed("filter")) {
    const effect = filter.first("effect");
    if (!effect) continue;
    const id = (childText(effect, "effectid") ?? "").toLowerCase();
    if (id === "opacity" && kind === "video") {
      const v = num(parameterOf(effect, "opacity", true), "value");
      if (v !== undefined) {
        opacity = Math.min(1, Math.max(0, Math.round((v / 100) * 1e6) / 1e6));
        read++;
      }
    } else if (id === "audiolevels" && kind === "audio") {
      const v = num(parameterOf(effect, "level", true), "value");
      if (v !== undefined) {
        gainDb = dbFromLevel(v);
        read++;
      }
    } else if (id === "basic" && kind === "video") {
      basic = effect;
      read++;
    } else if (id === "crop" && kind === "video") {
      crop = effect;
      read++;
    }
  }
  let transform: Transform | null = null;
  if (basic || crop) {
    const centre = basic ? path(parameterOf(basic, "center", false), "value") : null;
    transform = fromXmemlMotion(
      {
        scalePercent: basic ? paramValue(basic, "scale", 100) : 100,
        rotation: basic ? paramValue(basic, "rotation", 0) : 0,
        centerH: num(centre, "horiz") ?? 0,
        centerV: num(centre, "vert") ?? 0,
        crop: crop
          ? {
              left: paramValue(crop, "left", 0),
              right: paramValue(crop, "right", 0),
              top: paramValue(crop, "top", 0),
              bottom: paramValue(crop, "bottom", 0),
            }
          : null,
      },
      { width: info.width, height: info.height, rotation: 0 },
      frame,
    );
  }
  return { opacity, gainDb, transform, read };
}

/** A clip item's neighbouring transition items. */
export type Around = { before: TransitionSpan | null; after: TransitionSpan | null };

/** Reads the clip items of every track into clips, and their links into link groups at the end. */
export class ClipItemReader {
  readonly clips: Clip[] = [];
  /** Whether an effect beyond those read was met. */
  effectsDropped = false;
  private readonly placed = new PlacedRanges();
  private readonly clipByItemId = new Map<string, Clip>();
  private readonly linkPairs: Array<[string, string]> = [];

  constructor(
    private readonly files: FileTable,
    private readonly seqRate: Rational,
    private readonly frame: { width: number; height: number },
    private readonly nextId: () => string,
    private readonly w: ExportWarnings,
  ) {}

  /** The item's file, through a multicam or nested sequence to its first source. */
  private fileOf(item: XmlNode, name: string): XmlNode | null {
    const mediasource = item.child("mediasource") ?? item.child("mediaSource");
    const multi = mediasource ?? item.firstDescendant("multiclip") ?? item.firstDescendant("mcsequence");
    const nested = item.child("sequence");
    if (multi) {
      this.w.add("MULTICAM_FLATTENED", `multicam/merged clip "${name}" was flattened to its first angle`, name);
      return multi.firstDescendant("file") ?? item.child("file");
    }
    if (nested) {
      this.w.add("NESTED_FLATTENED", `nested sequence "${name}" was flattened to its first source clip`, name);
      return nested.firstDescendant("file");
    }
    return item.child("file");
  }

  private warnDropped(item: XmlNode): void {
    const { w } = this;
    if (item.firstDescendant("speed") || item.firstDescendant("timemap")) {
      w.add("SPEED_DROPPED", "clip speed/retime was dropped (clips play at 100%)");
    }
    if (flagOf(item, "enabled") === false) {
      w.add(
        "UNSUPPORTED_FEATURE",
        "disabled clipitems were imported enabled — the timeline model has no per-clip enable",
        "clipitem/enabled",
      );
    }
    if (childText(path(item, "labels"), "label2")) {
      w.add(
        "UNSUPPORTED_FEATURE",
        "clip label colours (<labels><label2>) have no timeline-model equivalent and were dropped",
        "clipitem/labels",
      );
    }
    if (item.child("marker")) {
      w.add("MARKERS_DROPPED", "clip-level markers were dropped; only sequence markers are imported");
    }
  }

  /** Reads a clip item after a track's item that ended at `prevEnd`; returns where this one ends. */
  read(item: XmlNode, track: Track, prevEnd: number, around: Around): number {
    const { w, seqRate } = this;
    const name = childText(item, "name") || "?";
    const file = this.fileOf(item, name);
    const fileId = file?.attr("id");
    if (!fileId) {
      w.add("BAD_CLIPITEM", `clipitem "${name}" has no usable <file> — skipped`, name);
      return prevEnd;
    }
    const itemRate = readXmemlRate(item);
    const info = this.files.info(fileId, itemRate);
    this.warnDropped(item);
    // in/out count in the clipitem's own rate; the record edges in the sequence's.
    const toSource = (v: number) =>
      itemRate && (itemRate.num !== info.rate.num || itemRate.den !== info.rate.den)
        ? Math.round((v * info.rate.num * itemRate.den) / (info.rate.den * itemRate.num))
        : v;
    const toRecord = (v: number) => (itemRate ? Math.round((v * seqRate.num * itemRate.den) / (seqRate.den * itemRate.num)) : v);
    const { before, after } = around;
    let start = int(item, "start", -1);
    let end = int(item, "end", -1);
    // A "-1" edge lies at the transition next to it: its start, or its end.
    if (start === -1) start = before ? before.start : prevEnd;
    // Under a transition a short head reads as a negative in: it counts
    // until the edit, where the clip's own source begins.
    const underHead = before !== null && start < before.edit;
    const inRaw = underHead ? int(item, "in", 0) : Math.max(0, int(item, "in", 0));
    const outRaw = int(item, "out", inRaw);
    if (end === -1) end = after ? after.end : start + Math.max(1, toRecord(outRaw - inRaw));
    let srcIn = toSource(inRaw);
    // The media under a transition becomes a cut at its edit frame, with handles.
    if (before && start < before.edit && end > before.edit) {
      // Sequence frames before the edit, in the file's frames as srcIn is.
      srcIn += sequenceToMediaFrames(before.edit - start, info.rate, seqRate);
      start = before.edit;
    }
    srcIn = Math.max(0, srcIn);
    if (after && end > after.edit && start < after.edit) end = after.edit;
    if (start < 0) {
      w.add("UNSUPPORTED_FEATURE", `clipitem "${name}" started before frame 0 — its head was trimmed`, `clipitem/negative-start ${name}`);
      srcIn += -start;
      start = 0;
    }
    if (end <= start) {
      w.add("BAD_CLIPITEM", `clipitem "${name}" has an empty record range — skipped`, name);
      return prevEnd;
    }
    if (this.placed.overlaps(track.id, start, end)) {
      w.add("OVERLAP_DROPPED", `clipitem "${name}" overlapped another item on ${track.name} — skipped`, name);
      return end;
    }

    const effects = readEffects(item, track.kind, info, this.frame);
    if (!this.effectsDropped && item.countDescendants("effect") > effects.read) this.effectsDropped = true;
    const clip: Clip = {
      id: this.nextId(),
      trackId: track.id,
      mediaId: `xmeml:${fileId}`,
      role: track.kind,
      recStart: start,
      recDur: end - start,
      srcIn,
      linkedGroupId: null,
      gainDb: effects.gainDb,
      opacity: effects.opacity,
      color: null,
      transform: effects.transform,
      keyframes: null,
      speed: null,
      label: childText(item, "name") || info.name,
    };
    this.clips.push(clip);
    this.placed.place(track.id, start, end);
    const itemId = item.attr("id");
    if (itemId) {
      this.clipByItemId.set(itemId, clip);
      for (const link of item.childrenNamed("link")) {
        const ref = childText(link, "linkclipref");
        if (ref && ref !== itemId) this.linkPairs.push([itemId, ref]);
      }
    }
    return end;
  }

  /** Gives each group of two or more clips linked to each other, directly or through others, a new link group. */
  linkClips(): void {
    for (const members of linkGroups(this.clipByItemId, this.linkPairs)) {
      if (members.length < 2) continue;
      const gid = this.nextId();
      for (const c of members) c.linkedGroupId = gid;
    }
  }
}

/** The clips joined by links (pairs of clip item ids), by union-find; links to items not read are left out. */
export function linkGroups<T>(byItemId: ReadonlyMap<string, T>, pairs: ReadonlyArray<readonly [string, string]>): T[][] {
  const parent = new Map<string, string>();
  const find = (x: string): string => {
    let r = x;
    while (parent.has(r) && parent.get(r) !== r) r = parent.get(r)!;
    parent.set(x, r);
    return r;
  };
  for (const [a, b] of pairs) {
    if (!byItemId.has(a) || !byItemId.has(b)) continue;
    const ra = find(a);
    const rb = find(b);
    if (ra !== rb) parent.set(rb, ra);
  }
  const groups = new Map<string, T[]>();
  for (const [itemId, clip] of byItemId) {
    if (!parent.has(itemId)) continue;
    const r = find(itemId);
    if (!groups.has(r)) groups.set(r, []);
    groups.get(r)!.push(clip);
  }
  return [...groups.values()];
}
