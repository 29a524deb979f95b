// CMX3600 edit decision list: one flattened video layer (topmost wins) and up
// to four audio channels, as cuts and dissolves. Events are made here, from
// the flattened video and the audio tracks; their channels are merged and
// ordered by cmx/events and written by cmx/lines.
import { clipEnd, hasKeyframes, type Clip, type Rational, type SequenceDoc, type TransitionRecord } from "../model";
import { cutLookup, warnDeliverables } from "./common";
import { blackTakesSilentAudio, EventRecord, inRecordOrder, mergeChannels, type EdlEvent } from "./cmx/events";
import { EdlLines, sanitizeEdlText } from "./cmx/lines";
import { flattenVideoRuns } from "./cmx/runs";
import { sanitizeReel } from "./names";
import { checkedFrameRate } from "./time";
import type { ExportMediaMeta, ExportTarget, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";

export { CMX_CHANNEL_CODES, type EdlEvent } from "./cmx/events";
export { sanitizeEdlText } from "./cmx/lines";
export { flattenVideoRuns, type VideoRun } from "./cmx/runs";

export interface CmxDialect {
  reelLength: number;
  sourceFileComments: boolean;
  audLine: boolean;
  m2Lines: boolean;
}

export const cmxDialect: Record<ExportTarget, CmxDialect> = {
  avid: { reelLength: 8, sourceFileComments: false, audLine: true, m2Lines: true },
  premiere: { reelLength: 8, sourceFileComments: true, audLine: false, m2Lines: true },
  resolve: { reelLength: 32, sourceFileComments: true, audLine: false, m2Lines: true },
  fcp: { reelLength: 8, sourceFileComments: false, audLine: false, m2Lines: false },
  neutral: { reelLength: 8, sourceFileComments: true, audLine: true, m2Lines: true },
};

export function sequenceToCmx3600(input: WriterInput): WriterResult {
  const { doc } = input;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const d = cmxDialect[input.target ?? "premiere"] ?? cmxDialect.premiere;
  const w = new ExportWarnings();
  warnSequenceLosses(doc, w);

  const { runs, layered } = flattenVideoRuns(doc);
  if (layered) w.add("LAYERS_FLATTENED", "stacked video layers were flattened topmost-wins — only the visible frame survives");
  if (runs.some((r) => !r.clip))
    w.add("GAP_DROPPED", "timeline gaps became BL (black) events — they come back as black media, not as gaps");
  for (const t of doc.transitions) {
    if (t.alignment !== "start") {
      w.add(
        "TRANSITIONS_APPROXIMATED",
        `a ${t.alignment}-aligned transition at frame ${t.editFrame} became a D event starting at the cut — an EDL dissolve cannot begin anywhere else`,
        t.id,
      );
    }
  }

  const maker = new EventMaker(input, d, seqRate, w);
  const events: EdlEvent[] = [];
  for (const run of runs) {
    if (run.clip) events.push(maker.clipEvent(run.clip, "V", run.start, run.end, run.start === run.clip.recStart));
    else {
      events.push(blackEvent("V", s.startTcFrames, run.start, run.end));
    }
  }
  doc.tracksOf("audio").forEach((track, i) => {
    if (i >= 4) {
      w.add("UNSUPPORTED_FEATURE", `audio track ${track.name} was dropped — CMX3600 addresses at most four audio channels`, track.name);
      return;
    }
    const channel = `A${i + 1}`;
    let end = 0;
    for (const clip of doc.clipsOf(track.id)) {
      const ev = maker.clipEvent(clip, channel, clip.recStart, clipEnd(clip), true);
      // A fade in out of silence needs an event before it on its channel, as
      // black does for picture: readers refuse a track that opens with a dissolve.
      if (ev.transition === "D" && clip.recStart > end) {
        events.push(blackEvent(channel, s.startTcFrames, end, clip.recStart));
      }
      events.push(ev);
      end = Math.max(end, clipEnd(clip));
    }
  });
  for (const t of doc.transitions) {
    if (maker.dissolved.has(t.id)) {
      w.add("TRANSITIONS_APPROXIMATED", "transitions were written as CMX dissolves (D) — the shape and any custom curve are not carried");
    } else {
      w.add("TRANSITIONS_DROPPED", `the transition at frame ${t.editFrame} was dropped — its edit point did not survive the flatten`, t.id);
    }
  }

  const merged = mergeChannels(events);
  blackTakesSilentAudio(merged, events);
  const ordered = inRecordOrder(merged);

  const title = sanitizeEdlText(input.name);
  if (title !== input.name) w.add("NAME_SANITIZED", `the title "${input.name}" was reduced to 7-bit ASCII for the EDL header`);
  const lines = new EdlLines(d, seqRate, s.dropFrame, ordered);
  lines.header(title, s.dropFrame, ordered);
  ordered.forEach((e, i) => lines.event(e, i));
  return { text: lines.text(), warnings: w.list };
}

/** Black (or silence) over the sequence frames [from, to). */
function blackEvent(channel: string, startTc: number, from: number, to: number): EdlEvent {
  return new EventRecord(channel, null, "BL", "BL", "", startTc + from, startTc + to, 0, to - from, null);
}

/** What an EDL cannot carry of the sequence as a whole. */
function warnSequenceLosses(doc: SequenceDoc, w: ExportWarnings): void {
  const s = doc.settings;
  const transformed = doc.clips.filter((c) => c.transform);
  if (transformed.length) {
    const n = transformed.length;
    w.add(
      "TRANSFORM_DROPPED",
      `${n} clip${n === 1 ? "" : "s"} carry scale/position/rotation/crop that this format cannot express — they will arrive full-frame`,
      transformed[0].id,
    );
  }
  warnDeliverables(doc, w);
  if (doc.markers.length) w.add("MARKERS_DROPPED", `${doc.markers.length} marker(s) dropped — CMX3600 has no marker record`);
  if (doc.clips.some((c) => c.color))
    w.add("COLOR_DROPPED", "per-clip color grades dropped — CMX3600 carries no grade (an ASC CDL sidecar would)");
  if (doc.clips.some((c) => c.opacity !== 1)) w.add("OPACITY_DROPPED", "clip opacity dropped — CMX3600 has no level for video");
  if (doc.clips.some((c) => c.speed)) {
    w.add(
      "SPEED_DROPPED",
      "retimed clips are written at their timeline length but at 100% speed — an EDL's M2 line is a source rate, not a per-clip ratio this writer emits",
    );
  }
  if (doc.clips.some((c) => c.keyframes && hasKeyframes(c))) {
    w.add(
      "KEYFRAMES_DROPPED",
      "keyframed values were dropped — an EDL describes cuts and dissolves and nothing else; each clip arrives at its static value",
    );
  }
  if (doc.clips.some((c) => c.gainDb !== 0)) w.add("GAIN_DROPPED", "audio gain dropped — CMX3600 has no clip level");
  if (doc.clips.some((c) => c.linkedGroupId)) {
    w.add("LINKS_DROPPED", "A/V links survive only where video and audio share one event (the B and AA/V channel maps)");
  }
  if (doc.tracks.some((t) => t.muted || t.solo || t.locked)) {
    w.add("TRACK_STATE_DROPPED", "track mute/solo/lock is not part of an EDL — every track was exported");
  }
  w.add(
    "SETTINGS_DROPPED",
    `sequence frame size (${s.width}x${s.height}) and audio sample rate (${s.audioSampleRate} Hz) are not part of an EDL — set them in the conforming host`,
  );
}

// What an event needs of its media, worked out once per media: one lookup an event.
interface MediaFacts {
  meta: ExportMediaMeta;
  reel: string;
  truncated: boolean;
  /** The media's rate where it differs from the sequence's (the M2 speed), else null. */
  m2: number | null;
  /** Whether an event of its own has been made (the media's warnings come with the first). */
  seen: boolean;
}

/** Makes the event of a clip's span, with its media's reel and rate and the dissolve that starts it. */
class EventMaker {
  /** The transitions written as dissolves. */
  readonly dissolved = new Set<string>();
  private readonly doc: SequenceDoc;
  private readonly seqFps: number;
  private readonly metas = new Map<string, ExportMediaMeta>();
  private readonly facts = new Map<string, MediaFacts>();
  // Per track, then per edit frame: no key text to make for every clip.
  private readonly byCut = new Map<string, Map<number, TransitionRecord>>();
  private readonly around: ReturnType<typeof cutLookup>;

  constructor(
    private readonly input: WriterInput,
    private readonly d: CmxDialect,
    seqRate: Rational,
    private readonly w: ExportWarnings,
  ) {
    this.doc = input.doc;
    this.seqFps = seqRate.num / seqRate.den;
    for (const t of this.doc.transitions) {
      let atTrack = this.byCut.get(t.trackId);
      if (atTrack === undefined) this.byCut.set(t.trackId, (atTrack = new Map()));
      if (!atTrack.has(t.editFrame)) atTrack.set(t.editFrame, t);
    }
    this.around = cutLookup(this.doc);
  }

  private metaOf(id: string): ExportMediaMeta {
    let m = this.metas.get(id);
    if (m === undefined) this.metas.set(id, (m = this.input.media(id)));
    return m;
  }

  private factsOf(mediaId: string): MediaFacts {
    let f = this.facts.get(mediaId);
    if (f !== undefined) return f;
    const meta = this.metaOf(mediaId);
    const r = sanitizeReel(meta.reel ?? "", this.d.reelLength);
    const rate = checkedFrameRate(meta.info.frameRate);
    const mfps = rate.num / rate.den;
    f = { meta, reel: r.reel, truncated: r.truncated, m2: Math.abs(mfps - this.seqFps) < 0.000001 ? null : mfps, seen: false };
    this.facts.set(mediaId, f);
    return f;
  }

  /** Sequence frames in the media's frames. */
  private toMedia(frames: number, mfps: number | null): number {
    if (mfps === null) return frames;
    const conv = Math.round((frames * mfps) / this.seqFps);
    return frames !== 0 ? Math.max(1, conv) : 0;
  }

  /** The media's facts for an event of its own; the first one brings the warnings about the media itself. */
  private ownFacts(mediaId: string): MediaFacts {
    const f = this.factsOf(mediaId);
    if (f.seen) return f;
    f.seen = true;
    if (f.truncated) {
      // Say what became of the reel: none at all, characters a reel cannot hold, or too many.
      const reel = f.meta.reel ?? "";
      const kept = reel.replace(/[^A-Za-z0-9_]/g, "");
      const message =
        reel.trim() === ""
          ? `media ${mediaId} has no reel — its events carry the reel "${f.reel}"`
          : kept === ""
            ? `reel "${reel}" has no letter, digit or "_" an EDL reel can hold — its events carry the reel "${f.reel}"`
            : kept.length <= this.d.reelLength
              ? `reel "${reel}" was written as "${f.reel}" — an EDL reel holds letters, digits and "_" only`
              : `reel "${reel}" was shortened to "${f.reel}" (${this.d.reelLength}-character limit)`;
      this.w.add("REEL_TRUNCATED", message, mediaId);
    }
    if (!f.meta.path) this.w.add("MEDIA_UNRESOLVED", `media ${mediaId} has no path — the EDL carries its reel only`, mediaId);
    return f;
  }

  /** The event of the clip's record span [t, l) on `channel`; a dissolve where one starts the clip and `allowDissolve`. */
  clipEvent(clip: Clip, channel: string, t: number, l: number, allowDissolve: boolean): EdlEvent {
    const { w } = this;
    const s = this.doc.settings;
    const own = this.ownFacts(clip.mediaId);
    const { meta, reel } = own;
    let m2 = own.m2;
    let head = this.toMedia(t - clip.recStart, m2);
    let len = this.toMedia(l - t, m2);
    if (m2 !== null && !this.d.m2Lines) {
      // Without an M2 line a scaled source range would disagree with the record's length.
      head = t - clip.recStart;
      len = l - t;
      m2 = null;
      w.add(
        "MIXED_RATES",
        `media ${clip.mediaId} runs at a different rate than the sequence — its source range was written in the record's frames (this dialect has no M2 line)`,
        clip.mediaId,
      );
    } else if (m2 !== null) {
      w.add(
        "MIXED_RATES",
        `media ${clip.mediaId} runs at a different rate than the sequence — its source range was scaled and an M2 speed line written`,
        clip.mediaId,
      );
    }
    const raw = clip.label || meta.name;
    const name = sanitizeEdlText(raw);
    if (name !== raw) w.add("NAME_SANITIZED", `clip name "${raw}" was reduced to 7-bit ASCII`, clip.id);
    const srcIn = meta.sourceTcFrames + clip.srcIn + head;
    const ev: EdlEvent = new EventRecord(
      channel,
      clip.mediaId,
      reel,
      name,
      meta.path,
      s.startTcFrames + t,
      s.startTcFrames + l,
      srcIn,
      srcIn + len,
      m2,
    );
    const tr = allowDissolve ? (this.byCut.get(clip.trackId)?.get(clip.recStart) ?? null) : null;
    if (tr) {
      this.dissolved.add(tr.id);
      ev.transition = "D";
      ev.operand = tr.durFrames;
      const out = this.around(clip.trackId, clip.recStart).outgoing;
      if (out) {
        const outFacts = this.factsOf(out.mediaId);
        ev.outgoing = {
          reel: outFacts.reel,
          name: sanitizeEdlText(out.label || outFacts.meta.name),
          srcFrame: outFacts.meta.sourceTcFrames + out.srcIn + this.toMedia(out.recDur, outFacts.m2),
        };
      } else {
        ev.outgoing = { reel: "BL", name: "BL", srcFrame: 0 };
      }
    }
    return ev;
  }
}
