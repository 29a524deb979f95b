// The writer's record of each element of a storyline before it is XML: a
// clip, a gap or a transition, where it is written (its place), and what is
// connected to it. An item keeps numbers and the records it is made from
// until it is written, so a long sequence holds few strings at once.
//
//   primary:   | clip a (origin: its media start) | gap (origin 3600s) | clip b |
//   connected:     ^ lane clip, marker, storyline: anchor time = origin + frames since the anchor's start
import type { Clip, Rational, Track, Transform } from "../../model";
import type { ExportMediaMeta } from "../types";
import type { XmlBuilderNode } from "../xml";
import { addSeconds, secondsText, type Seconds } from "./text";
import { reduceRational } from "../time";

export const CLIP = 0;
export const GAP = 1;
export const TRANSITION = 2;

/**
 * Where items are written: the primary storyline, one connected track, or one
 * connected storyline. Its items share a depth and a lane, so the text around
 * a clip's values is made once per place (and per media, per gain...).
 */
export interface Place {
  id: number;
  /** The track its clips come from (none for the gap of an empty primary track). */
  track: Track | null;
  lane: number | null;
  /** The depth its items were first written at; -1 before. */
  depth: number;
  /** The end of a clip holding only its volume or blend, per value. */
  volumeEnds: Map<number, string>;
  blendEnds: Map<number, string>;
  /** A transition's lines after its start tag, per effect id. */
  transitionEnds: Map<string, string>;
}

export interface MediaRec {
  id: string;
  meta: ExportMediaMeta;
  /** A source frame's time, followed by the duration attribute's start. */
  startTime: (frames: number) => string;
  /** A clip's start tag up to the offset's value, per place. */
  heads: string[];
  /** A clip's start tag from the duration's closing quote on, per muted flag and role. */
  tails: string[];
}

/** A storyline connected to an anchor. */
export interface Storyline {
  lane: number;
  offset: string;
  items: Item[];
}

export class Item {
  /** Connected clips and storylines, written inside the item. */
  conn: Array<Item | Storyline> | null = null;
  marks: XmlBuilderNode[] | null = null;
  /** The item's own time at its start in rational seconds, once asked for. */
  origin: Seconds | null = null;
  constructor(
    readonly kind: typeof CLIP | typeof GAP | typeof TRANSITION,
    readonly tlStart: number,
    readonly tlEnd: number,
    readonly place: Place,
    /** The frame offsets count from, or the anchor they are in the time of. */
    readonly from: number,
    readonly anchor: Item | null,
    /** A clip's source frame in its media's frames; a transition's duration. */
    readonly frames: number,
    readonly clip: Clip | null,
    readonly media: MediaRec | null,
    /** A video clip's transform when it is not the identity. */
    readonly transform: Transform | null,
    /** A transition's effect and its id. */
    readonly effect: { name: string; filter: string } | null,
    readonly effectId: string,
  ) {}
}

export const isItem = (c: Item | Storyline): c is Item => c instanceof Item;

/**
 * Rational seconds of an anchor's own time at its start: the start it is
 * written with, on its media's grid, so that what is connected to it counts
 * sequence frames from there and lands on the sequence's frames.
 */
function originOf(a: Item): Seconds {
  if (a.origin) return a.origin;
  const r = a.media?.meta.info.frameRate;
  return (a.origin = r ? reduceRational(Math.trunc(a.frames) * r.den, r.num) : { num: 3600, den: 1 });
}

/** The time of a sequence frame in an anchor's own time. */
export function anchorTime(a: Item, frame: number, seqRate: Rational): string {
  return secondsText(addSeconds(originOf(a), { num: (frame - a.tlStart) * seqRate.den, den: seqRate.num }));
}
