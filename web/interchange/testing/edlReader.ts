// A small CMX3600 reader for tests, with the rules OpenTimelineIO's reader
// applies: an event's last line is its clip (a second line of the same
// number brings the dissolve into it), each channel code is spread over the
// tracks V and A1…A4, a track starts at its first event's record in, a gap
// fills a hole only after the track's first item, a track cannot open with a
// transition, record times never overlap, and a source range differs from
// its record range only under an M2 line.
import { parseTimecodeAt } from "../time";
import type { Rational } from "../../model";

const CHANNEL_MAP: Record<string, string[]> = {
  A: ["A1"],
  AA: ["A1", "A2"],
  B: ["V", "A1"],
  "A2/V": ["V", "A2"],
  "AA/V": ["V", "A1", "A2"],
};

export interface EdlClip {
  kind: "clip";
  event: number;
  reel: string;
  /** The clip name comment (the TO CLIP NAME of a dissolve), or "". */
  name: string;
  srcIn: number;
  srcOut: number;
  recIn: number;
  recOut: number;
  /** Frames of the dissolve into it, or 0. */
  dissolve: number;
}

export type EdlItem = EdlClip | { kind: "gap"; frames: number } | { kind: "transition"; frames: number };

export interface EdlTimeline {
  title: string;
  /** By track name, in the order first met. */
  tracks: Map<string, { start: number; items: EdlItem[] }>;
}

export class EdlReadError extends Error {}

const EVENT = /^(\d+)\s+(\S+)\s+(\S+)\s+(C|D)\s+(?:(\d{3})\s+)?(\S+)\s+(\S+)\s+(\S+)\s+(\S+)\s*$/;

export function readEdl(text: string, rate: Rational): EdlTimeline {
  const tracks = new Map<string, { start: number; items: EdlItem[] }>();
  let title = "";
  const tc = (t: string) => parseTimecodeAt(t, rate);
  type Line = RegExpExecArray;
  let lines: Line[] = [];
  let comments: string[] = [];

  const flush = () => {
    if (lines.length === 0) return;
    if (lines.length > 2) throw new EdlReadError(`Invalid transition ${lines[2][0]}`);
    const last = lines[lines.length - 1];
    const [, num, reel, channel, kind, operand, si, so, ri, ro] = last;
    if (lines.length === 2 && kind !== "D") throw new EdlReadError(`incorrect edit type ${kind}: ${last[0]}`);
    if (lines.length === 1 && kind !== "C") throw new EdlReadError(`a dissolve without its outgoing line: ${last[0]}`);
    const note = (key: string) =>
      comments
        .find((c) => c.startsWith(key))
        ?.slice(key.length)
        .trim();
    const clip: EdlClip = {
      kind: "clip",
      event: Number(num),
      reel,
      name: note("* TO CLIP NAME:") ?? note("* FROM CLIP NAME:") ?? "",
      srcIn: tc(si),
      srcOut: tc(so),
      recIn: tc(ri),
      recOut: tc(ro),
      dissolve: lines.length === 2 ? Number(operand) : 0,
    };
    const m2 = comments.some((c) => c.startsWith("M2"));
    if (clip.srcOut - clip.srcIn !== clip.recOut - clip.recIn && !m2) {
      throw new EdlReadError(`Source and record duration don't match for event ${num}`);
    }
    for (const name of CHANNEL_MAP[channel] ?? [channel]) {
      let t = tracks.get(name);
      if (!t) tracks.set(name, (t = { start: clip.recIn, items: [] }));
      const end = t.start + t.items.reduce((n, i) => n + (i.kind === "clip" ? i.recOut - i.recIn : i.kind === "gap" ? i.frames : 0), 0);
      if (clip.recIn < end) throw new EdlReadError(`Overlapping record in value: ${ri} for event ${num}`);
      if (clip.recIn > end && t.items.length > 0) t.items.push({ kind: "gap", frames: clip.recIn - end });
      if (clip.dissolve) {
        if (t.items.length < 1) throw new EdlReadError("Transitions can't be at the very beginning of a track");
        t.items.push({ kind: "transition", frames: clip.dissolve });
      }
      t.items.push({ ...clip });
    }
    lines = [];
    comments = [];
  };

  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (!line) continue;
    if (line.startsWith("TITLE:")) title = line.slice(6).trim();
    else if (line.startsWith("FCM:") || line.startsWith("AUD")) continue;
    else if (/^\d/.test(line)) {
      const m = EVENT.exec(line);
      if (!m) throw new EdlReadError(`incorrect form statement: ${line}`);
      if (lines.length && m[1] !== lines[0][1]) flush();
      lines.push(m);
    } else comments.push(line);
  }
  flush();
  return { title, tracks };
}

/** A track's clips with the record frames they play, black left out. */
export function edlClips(t: EdlTimeline, track: string): EdlClip[] {
  return (t.tracks.get(track)?.items ?? []).filter((i): i is EdlClip => i.kind === "clip" && i.reel !== "BL");
}
