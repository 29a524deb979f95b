// The children of an OpenTimelineIO track that come from clips: each clip's
// media reference (made once per media), the clip itself, and the gaps
// between clips. A child's range end is left for whatever follows it, so the
// text after it can be joined with the next child's constant lead.
//
// A clip's source start is its media frame at the media's own rate wherever
// that differs from the sequence's: no sequence frame need fall on it, and a
// reader rescaling the time to the media gets the frame back exactly. Its
// duration stays at the sequence's rate, so the track's times add up.
import { CLIP_FIELDS, cloneKeyframes, type Clip, type Rational } from "../../model";
import { flatText, type TextChunks } from "../common";
import { fileUrl } from "../names";
import { CHILD, CHILD_SEP, CLOSE, FIRST_CHILD, I6, I7, I8, jsonAt, key8, num, rangeParts, SOURCE_RANGE, sw, SW_NAMESPACE } from "./text";
import { checkedFrameRate, otioRationalTime } from "../time";
import type { ExportMediaMeta, WriterInput } from "../types";
import type { ExportWarnings } from "../warnings";

const copy = <T>(v: T): T => (v == null ? v : JSON.parse(JSON.stringify(v)));

const CLIP_HEAD = flatText(`{\n${I6}"OTIO_SCHEMA": "Clip.1",\n${I6}"effects": `);
const CLIP_REF = flatText(`,\n${I6}"enabled": true,\n${I6}"markers": [],\n${I6}"media_reference": `);
const CLIP_META = flatText(`,\n${I6}"metadata": {\n${I7}"${SW_NAMESPACE}": {\n${I8}"id": `);
// The clip's own fields after its id, in the model's order; its track is the
// track it stands in and its label is the child's name.
const [K_MEDIA, K_ROLE, K_START, K_DUR, K_SRCIN, K_GROUP, K_GAIN, K_OPACITY, K_COLOR, K_TRANSFORM, K_KEYFRAMES, K_SPEED] =
  CLIP_FIELDS.filter((k) => k !== "id" && k !== "trackId" && k !== "label").map(key8);
const CLIP_NAME = flatText(`\n${I7}}\n${I6}},\n${I6}"name": `);
const GAP_HEAD = flatText(
  `{\n${I6}"OTIO_SCHEMA": "Gap.1",\n${I6}"effects": [],\n${I6}"enabled": true,\n${I6}"markers": [],\n` +
    `${I6}"metadata": {},\n${I6}"name": ""${SOURCE_RANGE}`,
);
const UNSET = flatText(K_COLOR + "null" + K_TRANSFORM + "null" + K_KEYFRAMES + "null" + K_SPEED + "null" + CLIP_NAME);

// A clip is written from its fields when each has the type the model gives
// it; anything else goes through JSON.stringify as the built object.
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

/**
 * What comes before a child of a track, by what came before it: 0 nothing,
 * 1 a complete child, 2 a clip or gap whose range end is pending.
 */
export type After = 0 | 1 | 2;

/** The text a track's children are joined with at the sequence's rate. */
export class ChildSeparators {
  readonly rangeA: string;
  readonly rangeB: string;
  /** The end of a pending range and of its child. */
  readonly rangeEnd: string;
  readonly rangeEndSep: string;

  constructor(seqFps: number) {
    const [a, b, c] = rangeParts(num(seqFps));
    this.rangeA = a;
    this.rangeB = b;
    this.rangeEnd = flatText(c + CLOSE);
    this.rangeEndSep = flatText(this.rangeEnd + CHILD_SEP);
  }

  before(after: After): string {
    return after === 2 ? this.rangeEndSep : after === 1 ? CHILD_SEP : FIRST_CHILD;
  }
}

// What a clip takes from its media, made once per media: its warnings on the
// first clip, the media reference as written at a child's depth, and the
// constant text of a clip up to its id after each kind of predecessor.
export interface MediaRefText {
  meta: ExportMediaMeta;
  rate: Rational;
  differs: boolean;
  /** For media of another rate: the end of a clip's range, at the media's rate. */
  rangeEnd: string;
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

/** Each media's reference, made the first time a clip uses it. */
export class MediaRefs {
  private readonly refs = new Map<string, MediaRefText>();

  constructor(
    private readonly input: WriterInput,
    private readonly seqFps: number,
    private readonly sep: ChildSeparators,
    private readonly w: ExportWarnings,
  ) {}

  of(id: string): MediaRefText {
    let ref = this.refs.get(id);
    if (ref !== undefined) return ref;
    const m = this.input.media(id);
    const mrate = checkedFrameRate(m.info.frameRate);
    const mfps = mrate.num / mrate.den;
    const differs = Math.abs(mfps - this.seqFps) >= 0.000001;
    if (!m.path) {
      this.w.add("MEDIA_UNRESOLVED", `media ${id} has no path — written as an ExternalReference with an empty target_url`, id);
    }
    if (differs) {
      this.w.add(
        "MIXED_RATES",
        `media ${id} runs at a different rate than the sequence — its available_range is written in the media's own rate`,
        id,
      );
    }
    const refMeta: Record<string, unknown> = { mediaId: id, reel: m.reel, sourceTcFrames: m.sourceTcFrames };
    if (m.umid !== undefined) refMeta.umid = m.umid;
    if (m.extra !== undefined) refMeta.extra = { ...m.extra };
    const reference = {
      OTIO_SCHEMA: "ExternalReference.1",
      available_image_bounds: null,
      // Media without a frame count still have a duration to give the range.
      available_range: otioRange(m.sourceTcFrames, m.info.nbFrames ?? Math.max(0, Math.round(m.info.durationSec * mfps)), mrate),
      metadata: sw(refMeta),
      name: m.name,
      target_url: fileUrl(m.path),
    };
    const text = jsonAt(reference, CHILD + 1);
    const afterEffects = flatText(CLIP_REF + text + CLIP_META);
    const lead = CLIP_HEAD + "[]" + afterEffects;
    ref = {
      meta: m,
      rate: mrate,
      differs,
      rangeEnd: differs ? flatText(rangeParts(num(mfps))[2] + CLOSE) : this.sep.rangeEnd,
      text,
      afterEffects,
      afterRange: flatText(this.sep.rangeEndSep + lead),
      afterChild: flatText(CHILD_SEP + lead),
      first: flatText(FIRST_CHILD + lead),
      role: undefined,
      mid: "",
      mids: new Map(),
    };
    this.refs.set(id, ref);
    return ref;
  }
}

/** A TimeRange as its object. */
export function otioRange(start: number, duration: number, rate: Rational) {
  return { OTIO_SCHEMA: "TimeRange.1", duration: otioRationalTime(duration, rate), start_time: otioRationalTime(start, rate) };
}

const effectsOf = (clip: Clip) =>
  clip.speed
    ? [
        {
          OTIO_SCHEMA: "LinearTimeWarp.1",
          effect_name: "LinearTimeWarp",
          metadata: {},
          name: "",
          time_scalar: clip.speed.num / clip.speed.den,
        },
      ]
    : [];

const valueAt = (v: object | null | undefined, depth: number) => (v == null ? "null" : jsonAt(v, depth));

/**
 * Clips and gaps as track children. Neighbouring clips mostly share their
 * length, gain and opacity: the text around those values is kept from the
 * clip before, as a gap's is from the gap before.
 */
export class ClipChildren {
  private readonly rangeHead: string;
  private readonly gapLead: string;
  private lastDur = NaN;
  private durText = "";
  private rangeText = "";
  private lastGain = NaN;
  private lastOpacity = NaN;
  private gainText = "";
  private nullGroupGainText = "";
  private lastGap = NaN;
  private gapText = "";
  private gapAfterRange = "";

  constructor(
    private readonly out: TextChunks,
    private readonly refs: MediaRefs,
    private readonly sep: ChildSeparators,
    private readonly seqRate: Rational,
  ) {
    this.rangeHead = flatText(SOURCE_RANGE + sep.rangeA);
    this.gapLead = flatText(GAP_HEAD + sep.rangeA);
  }

  private sourceStart(clip: Clip, ref: MediaRefText) {
    return otioRationalTime(ref.meta.sourceTcFrames + clip.srcIn, ref.differs ? ref.rate : this.seqRate);
  }

  /** The clip as an object, for what the text path does not take. */
  private clipJson(clip: Clip, ref: MediaRefText) {
    return {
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
      source_range: {
        OTIO_SCHEMA: "TimeRange.1",
        duration: otioRationalTime(clip.recDur, this.seqRate),
        start_time: this.sourceStart(clip, ref),
      },
    };
  }

  /** A clip's text from the separator before it, leaving the end of its range to whatever follows. Returns what the next child follows. */
  clip(clip: Clip, after: After): After {
    const ref = this.refs.of(clip.mediaId);
    if (!isClipShaped(clip)) {
      this.out.push(this.sep.before(after) + jsonAt(this.clipJson(clip, ref), CHILD));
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
    if (dur !== this.lastDur) {
      this.lastDur = dur;
      this.durText = flatText(K_DUR + num(dur) + K_SRCIN);
      this.rangeText = flatText(this.rangeHead + num(Math.trunc(dur) || 0) + this.sep.rangeB);
    }
    const unset = clip.color == null && clip.transform == null && !clip.keyframes && clip.speed == null;
    let tail: string;
    if (unset) {
      if (clip.gainDb !== this.lastGain || clip.opacity !== this.lastOpacity) {
        this.lastGain = clip.gainDb;
        this.lastOpacity = clip.opacity;
        this.gainText = flatText(K_GAIN + num(this.lastGain) + K_OPACITY + num(this.lastOpacity) + UNSET);
        this.nullGroupGainText = flatText(K_GROUP + "null" + this.gainText);
      }
      tail = clip.linkedGroupId === null ? this.nullGroupGainText : K_GROUP + JSON.stringify(clip.linkedGroupId) + this.gainText;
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
    this.out.push(
      (clip.speed
        ? this.sep.before(after) + CLIP_HEAD + jsonAt(effectsOf(clip), CHILD + 1) + ref.afterEffects
        : after === 2
          ? ref.afterRange
          : after === 1
            ? ref.afterChild
            : ref.first) +
        JSON.stringify(clip.id) +
        mid +
        num(clip.recStart) +
        this.durText +
        num(clip.srcIn) +
        tail +
        JSON.stringify(clip.label) +
        this.rangeText +
        num(Math.trunc(ref.meta.sourceTcFrames + clip.srcIn) || 0) +
        (ref.differs ? ref.rangeEnd : ""),
    );
    return ref.differs ? 1 : 2;
  }

  /** A gap of `frames`; it leaves its range end pending as a clip does. */
  gap(frames: number, after: After): After {
    if (frames !== this.lastGap) {
      this.lastGap = frames;
      this.gapText = flatText(this.gapLead + num(Math.trunc(frames) || 0) + this.sep.rangeB + "0");
      this.gapAfterRange = flatText(this.sep.rangeEndSep + this.gapText);
    }
    this.out.push(after === 2 ? this.gapAfterRange : this.sep.before(after) + this.gapText);
    return 2;
  }
}
