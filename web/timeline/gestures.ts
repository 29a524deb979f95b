// Pointer gestures on the timeline canvas. A press picks a gesture from what
// lies under the pointer; while a drag runs, its operations are applied to a
// copy of the sequence that the canvas draws as a preview; the release
// commits the last valid operations as one batch, so one gesture is one undo
// step. Snapping goes to frame 0, clip edges, markers and the playhead.
import {
  clipEnd,
  emptySelection,
  hasKeyframes,
  channelKeyframes,
  type Clip,
  type PoolMedia,
  type SequenceDoc,
  type Selection,
} from "../model";
import {
  applyOps,
  forkDoc,
  gapAt,
  gapSelection,
  rangeSelection,
  selectClip,
  snapFrame,
  snapTargets,
  type EditOp,
  type SnapTargetOptions,
} from "../ops";
import type { ActiveTrim, CursorName, GestureDeps, MarqueeRect, PointerMods, TrimMode } from "./ports";
import { gainLane, hitTest, laneIn, trackClips, trackLanes, xToFrame, yToGain, type TimelineHit } from "./geometry";

export const GESTURE_DRAG_THRESHOLD_PX = 4;
export const SNAP_DISTANCE_PX = 8;
export const AUTOMATION_TOLERANCE_DB = 0.5;

export const NO_MODS: Readonly<PointerMods> = Object.freeze({ alt: false, shift: false, ctrlMeta: false });

export type DropMode = "overwrite" | "insert" | "splice";

type ClipHit = Extract<TimelineHit, { kind: "clip" }>;

export type GestureState =
  | { kind: "scrub"; targets: number[] }
  | { kind: "marker"; markerId: string; grabFrame: number; startFrame: number; targets: number[] }
  | {
      kind: "automation";
      clipId: string;
      channel: "gainDb";
      keyframeId: string | null;
      points: { offset: number; value: number }[];
      moved: boolean;
      alt: boolean;
    }
  | { kind: "maybe-drag"; hit: ClipHit; startX: number; startY: number; mods: PointerMods }
  | {
      kind: "move";
      clipIds: string[];
      grabFrame: number;
      fromTrackId: string;
      dropMode: DropMode;
      single: boolean;
      targets: number[];
    }
  | { kind: "slip" | "slide"; clipId: string; grabFrame: number }
  | {
      kind: "trim";
      clipId: string;
      edge: "in" | "out";
      trackId: string;
      editFrame: number;
      mode: TrimMode;
      grabFrame: number;
      targets: number[];
    }
  | { kind: "marquee"; startFrame: number; startY: number };

/** Frames within which a value snaps at this zoom. */
export function snapTolerance(zoom: number): number {
  return Math.max(1, Math.round(SNAP_DISTANCE_PX / zoom));
}

/** The document and the media pool's entries a preview was made from. */
interface MadeFrom {
  base: SequenceDoc;
  media: PoolMedia[];
}

/** Another clip on the track meets this one exactly at frame. */
function meetsAt(doc: SequenceDoc, clip: Clip, frame: number): boolean {
  return trackClips(doc, clip.trackId).some((c) => c.id !== clip.id && (c.recStart === frame || clipEnd(c) === frame));
}

export class TimelineGestureController {
  private active: GestureState | null = null;
  private preview: SequenceDoc | null = null;
  private previewOps: EditOp[] = [];
  /** What the preview was made from: a preview of another document or other media is stale. */
  private previewFrom: MadeFrom | null = null;
  /** The last ops tried and what they were tried on, so a pointer move that changes nothing costs nothing. */
  private tried: (MadeFrom & { key: string }) | null = null;
  private marqueeRect: MarqueeRect | null = null;
  private snapIndicator: number | null = null;

  constructor(private readonly deps: GestureDeps) {}

  isActive(): boolean {
    return this.active !== null;
  }

  /** The document as the release would leave it; made again when the document or the media changed under the drag (an undo, say). */
  previewDoc(): SequenceDoc | null {
    if (this.preview && !this.isCurrent(this.previewFrom)) this.setPreview(this.previewOps);
    return this.preview;
  }

  marquee(): MarqueeRect | null {
    return this.marqueeRect;
  }

  snappedFrame(): number | null {
    return this.snapIndicator;
  }

  activeTrim(): ActiveTrim | null {
    const g = this.active;
    if (g?.kind !== "trim") return null;
    return { clipId: g.clipId, trackId: g.trackId, edge: g.edge, mode: g.mode };
  }

  /** The gesture being run, for the canvas and tests. */
  state(): Readonly<GestureState> | null {
    return this.active;
  }

  cursorAt(x: number, y: number): CursorName {
    const g = this.active;
    if (g) return g.kind === "trim" ? "col-resize" : "grabbing";
    const d = this.deps;
    if (d.readOnly()) return "default";
    const h = hitTest(d.doc(), d.viewport(), x, y, d.trackHeights());
    if (h.kind === "marker") return "grab";
    if (d.tool() === "blade") return "blade";
    if (h.kind !== "clip") return "default";
    if (h.zone !== "body") return "col-resize";
    return d.tool() === "trim" ? "ew-resize" : "grab";
  }

  pointerDown(x: number, y: number, mods: PointerMods): void {
    this.reset();
    const d = this.deps;
    const doc = d.doc();
    const v = d.viewport();
    const h = hitTest(doc, v, x, y, d.trackHeights());
    const f = xToFrame(x, v);

    if (d.readOnly()) {
      if (h.kind === "marker") {
        this.startScrub(doc, f);
        return;
      }
      if ((h.kind === "clip" && h.zone === "body") || h.kind === "automation") {
        d.setSelection(selectClip(d.selection(), h.clip.id, mods.shift));
        return;
      }
      if (h.kind === "clip") {
        d.setSelection(this.edgeSelection(h));
        return;
      }
    }

    switch (h.kind) {
      case "marker":
        this.active = {
          kind: "marker",
          markerId: h.marker.id,
          grabFrame: f,
          startFrame: h.marker.frame,
          targets: snapTargets(doc, { excludeMarkerIds: [h.marker.id], playhead: d.playhead() }),
        };
        return;
      case "ruler":
      case "none":
        this.startScrub(doc, f);
        return;
    }

    if (d.tool() === "blade") {
      if (h.kind === "clip" && !d.readOnly()) {
        const frame = this.snap(f, snapTargets(doc, { playhead: d.playhead() }));
        d.runOps([{ name: "blade", args: { frame, trackIds: [h.clip.trackId] } }]);
      }
      return;
    }

    switch (h.kind) {
      case "transition":
        d.setSelection({ clipIds: [], editPoints: [{ trackId: h.transition.trackId, frame: h.transition.editFrame }] });
        return;
      case "automation":
        this.active = {
          kind: "automation",
          clipId: h.clip.id,
          channel: "gainDb",
          keyframeId: h.keyframe?.id ?? null,
          points: [{ offset: h.frame - h.clip.recStart, value: h.value }],
          moved: false,
          alt: mods.alt,
        };
        return;
      case "clip": {
        if (h.zone === "body") {
          const selected = d.selection().clipIds.includes(h.clip.id);
          if (!selected || mods.shift) d.setSelection(selectClip(d.selection(), h.clip.id, mods.shift));
          if (!d.behavior().dragClips && d.tool() !== "trim") return;
        }
        this.active = { kind: "maybe-drag", hit: h, startX: x, startY: y, mods: { ...mods } };
        return;
      }
      case "lane": {
        const gap = gapAt(doc, h.track.id, f);
        d.setSelection(gap ? gapSelection(gap) : emptySelection());
        if (d.behavior().marqueeSelect) this.active = { kind: "marquee", startFrame: f, startY: y };
        return;
      }
    }
  }

  pointerMove(x: number, y: number, mods: PointerMods): void {
    const g = this.active;
    if (!g) return;
    const d = this.deps;
    const v = d.viewport();
    const fx = xToFrame(x, v);
    switch (g.kind) {
      case "scrub":
        d.scrubTo(this.snap(fx, g.targets));
        return;
      case "automation": {
        g.moved = true;
        const clip = d.doc().clipById(g.clipId);
        const lane = clip ? trackLanes(d.doc(), d.trackHeights()).find((l) => l.track.id === clip.trackId) : undefined;
        const band = lane ? gainLane(lane) : null;
        if (!clip || !band) return;
        const grabbed = g.keyframeId ? channelKeyframes(clip, "gainDb")?.find((k) => k.id === g.keyframeId) : undefined;
        const offset = grabbed ? grabbed.offset : Math.min(clip.recDur - 1, Math.max(0, fx - clip.recStart));
        g.points.push({ offset, value: yToGain(y, band) });
        return;
      }
      case "marker": {
        const frame = this.snap(Math.max(0, g.startFrame + fx - g.grabFrame), g.targets);
        this.setPreview([{ name: "move_marker", args: { markerId: g.markerId, frame } }]);
        return;
      }
      case "maybe-drag": {
        const far = Math.abs(x - g.startX) >= GESTURE_DRAG_THRESHOLD_PX || Math.abs(y - g.startY) >= GESTURE_DRAG_THRESHOLD_PX;
        if (!far) return;
        this.beginDrag(g, mods);
        this.pointerMove(x, y, mods);
        return;
      }
      case "move": {
        const delta = this.snapMove(g.clipIds, fx - g.grabFrame, g.targets);
        let targetTrackId: string | undefined;
        if (g.single) {
          const clip = d.doc().clipById(g.clipIds[0]);
          const lane = laneIn(trackLanes(d.doc(), d.trackHeights()), y);
          if (clip && lane && lane.track.id !== g.fromTrackId && lane.track.kind === clip.role) targetTrackId = lane.track.id;
        }
        if (delta === 0 && targetTrackId === undefined) {
          this.setPreview([]);
          return;
        }
        const args: Record<string, unknown> = { clipIds: g.clipIds, deltaFrames: delta, mode: g.dropMode };
        if (targetTrackId !== undefined) args.targetTrackId = targetTrackId;
        this.setPreview([{ name: "move_clips", args }]);
        return;
      }
      case "slip":
      case "slide": {
        const delta = fx - g.grabFrame;
        // Back at the start leaves nothing to commit (no empty undo step).
        this.setPreview(delta === 0 ? [] : [{ name: g.kind, args: { clipId: g.clipId, deltaFrames: delta } }]);
        return;
      }
      case "trim": {
        const delta = this.snap(g.editFrame + fx - g.grabFrame, g.targets) - g.editFrame;
        if (delta === 0) {
          this.setPreview([]);
          return;
        }
        const op: EditOp =
          g.mode === "roll"
            ? { name: "roll_trim", args: { trackId: g.trackId, frame: g.editFrame, deltaFrames: delta } }
            : { name: `${g.mode}_trim`, args: { clipId: g.clipId, edge: g.edge, deltaFrames: delta } };
        this.setPreview([op]);
        return;
      }
      case "marquee":
        this.marqueeRect = {
          f0: Math.min(g.startFrame, fx),
          f1: Math.max(g.startFrame, fx),
          y0: Math.min(g.startY, y),
          y1: Math.max(g.startY, y),
        };
        return;
    }
  }

  pointerUp(): void {
    const g = this.active;
    this.active = null;
    this.snapIndicator = null;
    if (!g) return;
    const d = this.deps;
    switch (g.kind) {
      case "marquee": {
        const r = this.marqueeRect;
        if (!r) return;
        const trackIds = trackLanes(d.doc(), d.trackHeights())
          .filter((l) => l.y <= r.y1 && l.y + l.height >= r.y0)
          .map((l) => l.track.id);
        d.setSelection(rangeSelection(d.doc(), r.f0, r.f1 + 1, trackIds));
        this.marqueeRect = null;
        return;
      }
      case "maybe-drag":
        if (g.hit.zone !== "body") d.setSelection(this.edgeSelection(g.hit));
        return;
      case "automation": {
        if (!g.moved) {
          d.setSelection({ clipIds: [g.clipId], editPoints: [] });
          return;
        }
        const last = g.points[g.points.length - 1];
        const clip = d.doc().clipById(g.clipId);
        let op: EditOp;
        if (g.keyframeId) {
          op = { name: "move_keyframe", args: { clipId: g.clipId, channel: g.channel, keyframeId: g.keyframeId, value: last.value } };
        } else if ((clip && hasKeyframes(clip, "gainDb")) || g.alt) {
          op = {
            name: "write_automation",
            args: { clipId: g.clipId, channel: g.channel, points: g.points, tolerance: AUTOMATION_TOLERANCE_DB },
          };
        } else {
          op = { name: "set_clip_gain", args: { clipId: g.clipId, gainDb: last.value } };
        }
        d.runOps([op]);
        return;
      }
      default: {
        this.previewDoc();
        const ops = this.previewOps;
        this.clearPreview();
        if (ops.length > 0) d.runOps(ops);
      }
    }
  }

  cancel(): void {
    this.reset();
  }

  private reset(): void {
    this.active = null;
    this.clearPreview();
    this.marqueeRect = null;
    this.snapIndicator = null;
  }

  private startScrub(doc: SequenceDoc, frame: number): void {
    const targets = snapTargets(doc);
    this.active = { kind: "scrub", targets };
    this.deps.scrubTo(this.snap(frame, targets));
  }

  private edgeSelection(h: ClipHit): Selection {
    const frame = h.zone === "edge-in" ? h.clip.recStart : clipEnd(h.clip);
    return { clipIds: [], editPoints: [{ trackId: h.clip.trackId, frame }] };
  }

  private beginDrag(g: Extract<GestureState, { kind: "maybe-drag" }>, now: PointerMods): void {
    const d = this.deps;
    const doc = d.doc();
    const mods: PointerMods = { alt: g.mods.alt || now.alt, shift: g.mods.shift || now.shift, ctrlMeta: g.mods.ctrlMeta || now.ctrlMeta };
    const clip = g.hit.clip;
    const grabFrame = xToFrame(g.startX, d.viewport());
    const tool = d.tool();
    const behavior = d.behavior();
    const targetsWithout = (o: SnapTargetOptions) => snapTargets(doc, { ...o, playhead: d.playhead() });

    if (g.hit.zone === "body") {
      if (mods.alt || tool === "trim") {
        this.active = { kind: mods.shift ? "slide" : "slip", clipId: clip.id, grabFrame };
        return;
      }
      const sel = d.selection().clipIds;
      const clipIds = sel.includes(clip.id) && sel.length > 1 ? sel.slice() : [clip.id];
      let dropMode: DropMode = tool === "position" ? "overwrite" : behavior.dragDropMode;
      if (mods.ctrlMeta && behavior.dragInsertToggle && dropMode !== "splice" && tool !== "position") {
        dropMode = dropMode === "insert" ? "overwrite" : "insert";
      }
      this.active = {
        kind: "move",
        clipIds,
        grabFrame,
        fromTrackId: clip.trackId,
        dropMode,
        single: clipIds.length === 1,
        targets: targetsWithout({ excludeClipIds: clipIds }),
      };
      return;
    }

    const edge = g.hit.zone === "edge-in" ? "in" : "out";
    const editFrame = edge === "in" ? clip.recStart : clipEnd(clip);
    const base: TrimMode = tool === "trim" ? "ripple" : tool === "position" ? "resize" : behavior.defaultTrim;
    const mode: TrimMode = !mods.ctrlMeta ? base : meetsAt(doc, clip, editFrame) ? "roll" : base === "ripple" ? "resize" : "ripple";
    this.active = {
      kind: "trim",
      clipId: clip.id,
      edge,
      trackId: clip.trackId,
      editFrame,
      mode,
      grabFrame,
      targets: targetsWithout({ excludeClipIds: [clip.id] }),
    };
  }

  /** The snapped value; records what it snapped to. */
  private snap(frame: number, targets: readonly number[]): number {
    if (!this.deps.snapping()) {
      this.snapIndicator = null;
      return frame;
    }
    const r = snapFrame(frame, targets, snapTolerance(this.deps.viewport().zoom));
    this.snapIndicator = r.snappedTo;
    return r.frame;
  }

  /** The move's delta after the smallest correction any moving edge needs. */
  private snapMove(clipIds: readonly string[], delta: number, targets: readonly number[]): number {
    if (!this.deps.snapping()) {
      this.snapIndicator = null;
      return delta;
    }
    const doc = this.deps.doc();
    const tolerance = snapTolerance(this.deps.viewport().zoom);
    let best: { correction: number; target: number } | null = null;
    for (const id of clipIds) {
      const c = doc.clipById(id);
      if (!c) continue;
      for (const edge of [c.recStart + delta, clipEnd(c) + delta]) {
        const r = snapFrame(edge, targets, tolerance);
        if (r.snappedTo === null) continue;
        const correction = r.frame - edge;
        if (!best || Math.abs(correction) < Math.abs(best.correction)) best = { correction, target: r.snappedTo };
      }
    }
    this.snapIndicator = best?.target ?? null;
    return delta + (best?.correction ?? 0);
  }

  private clearPreview(): void {
    this.preview = null;
    this.previewOps = [];
    this.previewFrom = null;
    this.tried = null;
  }

  private isCurrent(from: MadeFrom | null): boolean {
    if (!from || from.base !== this.deps.doc()) return false;
    const pool = this.deps.pool;
    if (from.media.length !== pool.byId.size) return false;
    let i = 0;
    for (const m of pool.byId.values()) if (m !== from.media[i++]) return false;
    return true;
  }

  /**
   * Shows the ops applied to a copy of the document. A refused position keeps
   * the last valid preview of the same document. Ops are pure in the
   * document and the media pool, so the same ops on the same pair are not
   * applied again.
   */
  private setPreview(ops: EditOp[]): void {
    if (ops.length === 0) {
      this.clearPreview();
      return;
    }
    const key = JSON.stringify(ops);
    if (this.tried?.key === key && this.isCurrent(this.tried)) return;
    const from: MadeFrom = { base: this.deps.doc(), media: [...this.deps.pool.byId.values()] };
    this.tried = { ...from, key };
    const copy = forkDoc(from.base);
    let ok = false;
    try {
      ok = applyOps(copy, this.deps.pool, ops).ok;
    } catch {
      // A model error (e.g. media missing from the pool) is an invalid position like any refusal.
    }
    if (ok) {
      this.preview = copy;
      this.previewOps = ops;
      this.previewFrom = from;
    } else if (!this.isCurrent(this.previewFrom)) {
      // The last valid preview was of another document or other media: nothing valid is left to show.
      this.preview = null;
      this.previewOps = [];
      this.previewFrom = null;
    }
  }
}

export function createTimelineGestures(deps: GestureDeps): TimelineGestureController {
  return new TimelineGestureController(deps);
}
