// A compact text form of timelines for tests.
//
//   "V1: A0-48 B48-96@10 %X@48; A1!: a0-48~g; A2:"
//
// Tracks are separated by ";" or newlines. A track is `<id>[!]:` (the id is
// also its name; "!" locks it; a leading V or A gives its kind) followed by
// its clips and transitions. A clip is `<id><start>-<end>` (end exclusive)
// with optional suffixes `@<srcIn>`, `*<num>/<den>` (speed), `~<group>`
// (link group) and `#<mediaId>` (default "m"). Clip ids are letters only, so
// the start frame is where the digits begin. A transition is `%<id>@<frame>`.
import { SequenceDoc, type Clip, type Track, type TransitionRecord } from "../../model";
import { testRefs, TEST_SETTINGS } from "./media";

const CLIP = /^([A-Za-z_]+)(\d+)-(\d+)(?:@(\d+))?(?:\*(-?\d+)\/(\d+))?(?:~([A-Za-z0-9_]+))?(?:#([A-Za-z0-9_]+))?$/;
const TRANSITION = /^%([A-Za-z0-9_]+)@(\d+)$/;

/** Ids of new records in tests: "na", "nb", … "nz", "nba", … (letters only). */
export function letterIds(prefix = "n"): () => string {
  let n = 0;
  return () => {
    let k = n++;
    let s = "";
    do {
      s = String.fromCharCode(97 + (k % 26)) + s;
      k = Math.floor(k / 26);
    } while (k > 0);
    return prefix + s;
  };
}

export interface ParseOptions {
  idFactory?: () => string;
}

export function parseTimeline(text: string, options: ParseOptions = {}): SequenceDoc {
  const tracks: Track[] = [];
  const clips: Clip[] = [];
  const transitions: TransitionRecord[] = [];
  const counts = { video: 0, audio: 0 };
  for (const raw of text.split(/[;\n]/)) {
    const line = raw.trim();
    if (!line) continue;
    const colon = line.indexOf(":");
    if (colon < 0) throw new Error(`timeline line without ":": ${line}`);
    let head = line.slice(0, colon).trim();
    const locked = head.endsWith("!");
    if (locked) head = head.slice(0, -1);
    const kind = head.startsWith("A") ? "audio" : "video";
    tracks.push({ id: head, kind, index: counts[kind]++, name: head, muted: false, solo: false, locked });
    for (const token of line
      .slice(colon + 1)
      .trim()
      .split(/\s+/)) {
      if (!token) continue;
      const t = TRANSITION.exec(token);
      if (t) {
        transitions.push({
          id: t[1],
          trackId: head,
          editFrame: Number(t[2]),
          durFrames: 4,
          kind: kind === "video" ? "cross-dissolve" : "audio-crossfade",
          alignment: "center",
          fadeShape: "linear",
        });
        continue;
      }
      const m = CLIP.exec(token);
      if (!m) throw new Error(`bad timeline token: ${token}`);
      const start = Number(m[2]);
      const end = Number(m[3]);
      clips.push({
        id: m[1],
        trackId: head,
        mediaId: m[8] ?? "m",
        role: kind,
        recStart: start,
        recDur: end - start,
        srcIn: m[4] ? Number(m[4]) : 0,
        linkedGroupId: m[7] ?? null,
        gainDb: 0,
        opacity: 1,
        color: null,
        transform: null,
        keyframes: null,
        speed: m[5] ? { num: Number(m[5]), den: Number(m[6]) } : null,
        label: "",
      });
    }
  }
  return new SequenceDoc({
    settings: TEST_SETTINGS,
    tracks,
    clips,
    transitions,
    mediaRefs: testRefs(),
    idFactory: options.idFactory ?? letterIds(),
  });
}

function clipToken(c: Clip): string {
  let s = `${c.id}${c.recStart}-${c.recStart + c.recDur}`;
  if (c.srcIn !== 0) s += `@${c.srcIn}`;
  if (c.speed) s += `*${c.speed.num}/${c.speed.den}`;
  if (c.linkedGroupId != null) s += `~${c.linkedGroupId}`;
  if (c.mediaId !== "m") s += `#${c.mediaId}`;
  return s;
}

/** The document in the notation: tracks in list order, clips in start order, then transitions. */
export function printTimeline(doc: SequenceDoc): string {
  return doc.tracks
    .map((t) => {
      const parts = doc.clipsOf(t.id).map(clipToken);
      for (const x of doc.transitions.filter((x) => x.trackId === t.id).sort((a, b) => a.editFrame - b.editFrame)) {
        parts.push(`%${x.id}@${x.editFrame}`);
      }
      const head = `${t.id}${t.locked ? "!" : ""}:`;
      return parts.length ? `${head} ${parts.join(" ")}` : head;
    })
    .join("; ");
}
