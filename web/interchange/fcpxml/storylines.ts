// The sequence as FCPXML storylines: the primary track from frame 0, every
// other track connected to the primary clip or gap under its start, markers
// on the primary item they fall in. The sequence's own time begins at its
// tcStart, so the primary storyline's offsets count from there; a connected
// storyline has no start of its own and counts from 0.
//
//   V2   |c|         |d=e|      a track with transitions: one connected storyline (spine)
//   V1 |  a  |  gap  |  b  |    primary: the anchors
//   A1   |f|  |g|               a track without: each clip on its own, on the track's lane
//
// Cases: an empty primary track under clips is one gap over the whole
// sequence; a connected item before every anchor goes to the first one; a
// marker outside every anchor is dropped; a track without clips is skipped.
import { clipEnd, hasKeyframes, isIdentityTransform, normalizeTransform, type Clip, type Track, type Transform } from "../../model";
import { fcpxmlFrameDuration } from "../time";
import type { SequenceDoc } from "../../model";
import type { ExportWarnings } from "../warnings";
import { xmlElement as el } from "../xml";
import { anchorTime, CLIP, GAP, Item, TRANSITION, type MediaRec, type Place, type Storyline } from "./items";
import { COLOR_ADJUSTMENTS, type FcpxmlResources } from "./resources";
import { effectOf, headOf } from "./transitions";

export function storylines(doc: SequenceDoc, medias: ReadonlyMap<string, MediaRec>, resources: FcpxmlResources, w: ExportWarnings): Item[] {
  const seqRate = doc.settings.frameRate;
  const videoTracks = doc.tracksOf("video");
  const audioTracks = doc.tracksOf("audio");
  const primary: Track | undefined = videoTracks[0] ?? audioTracks[0];
  const laneOf = (t: Track) => (t.kind === "video" ? t.index : videoTracks.length ? -(t.index + 1) : -t.index);

  let places = 0;
  const newPlace = (track: Track | null, lane: number | null): Place => ({
    id: places++,
    track,
    lane,
    depth: -1,
    volumeEnds: new Map(),
    blendEnds: new Map(),
    transitionEnds: new Map(),
  });

  // The warnings and the grade's effect id are taken when the item is made, in the order of the items.
  const clipItem = (clip: Clip, place: Place, from: number, anchor: Item | null): Item => {
    const media = medias.get(clip.mediaId)!;
    const srcFrame = media.meta.sourceTcFrames + clip.srcIn;
    let transform: Transform | null = null;
    if (clip.role === "video" && clip.transform) {
      const t = normalizeTransform(clip.transform);
      if (!isIdentityTransform(t)) {
        transform = t;
        if (t.anchorX !== 0 || t.anchorY !== 0) {
          w.add(
            "TRANSFORM_APPROXIMATED",
            "the anchor was folded into the position — the frame is identical, but re-rotating the clip in the host will pivot about its centre",
            clip.id,
          );
        }
      }
    }
    if (clip.color) {
      resources.effectFor(COLOR_ADJUSTMENTS);
      if (clip.color.temperature !== 0 || clip.color.tint !== 0) {
        w.add("COLOR_DROPPED", "temperature/tint have no Color Adjustments parameter and were dropped", clip.id);
      }
    }
    if (clip.speed)
      w.add("SPEED_DROPPED", `clip "${clip.label ?? ""}" is retimed; this writer emits its timeline length at 100% speed`, clip.id);
    if (clip.keyframes && hasKeyframes(clip)) {
      w.add("KEYFRAMES_DROPPED", `clip "${clip.label ?? ""}" is animated; this writer emits the static value only`, clip.id);
    }
    return new Item(CLIP, clip.recStart, clipEnd(clip), place, from, anchor, srcFrame, clip, media, transform, null, "");
  };

  const gapItem = (start: number, end: number, place: Place, from: number): Item =>
    new Item(GAP, start, end, place, from, null, 0, null, null, null, null, "");

  /** One track's clips with the gaps between them and its transitions, from frame `start`, offsets counting from frame `from`. */
  const storyline = (track: Track, clips: readonly Clip[], start: number, place: Place, from = start): Item[] => {
    const items: Item[] = [];
    let pos = start;
    for (const clip of clips) {
      if (clip.recStart > pos) items.push(gapItem(pos, clip.recStart, place, from));
      items.push(clipItem(clip, place, from, null));
      pos = Math.max(pos, clipEnd(clip));
    }
    const transitions = doc.transitions
      .filter((t) => t.trackId === track.id)
      .map((t) => ({ t, start: t.editFrame - headOf(t) }))
      .sort((a, b) => a.start - b.start);
    for (const { t, start } of transitions) {
      const e = effectOf(t);
      items.push(
        new Item(TRANSITION, start, start + t.durFrames, place, from, null, t.durFrames, null, null, null, e, resources.effectFor(e)),
      );
    }
    // Transitions go before the clips starting with them.
    const rank = (i: Item) => (i.kind === TRANSITION ? 0 : 1);
    return items.sort((a, b) => a.tlStart - b.tlStart || rank(a) - rank(b));
  };

  const primaryPlace = newPlace(primary ?? null, null);
  // Offsets on the primary storyline are sequence frames plus the start timecode.
  const primaryFrom = -doc.settings.startTcFrames;
  let spineItems: Item[] = primary ? storyline(primary, doc.clipsOf(primary.id), 0, primaryPlace, primaryFrom) : [];
  if (spineItems.length === 0 && doc.clips.length > 0) spineItems = [gapItem(0, doc.durationFrames(), primaryPlace, primaryFrom)];
  const anchors = spineItems.filter((i) => i.kind !== TRANSITION);
  // The last anchor starting at or before the frame (anchors are sorted by start), else the first.
  const anchorFor = (frame: number): Item => {
    let lo = 0;
    let hi = anchors.length - 1;
    let found = 0;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (anchors[mid].tlStart <= frame) {
        found = mid;
        lo = mid + 1;
      } else hi = mid - 1;
    }
    return anchors[found];
  };
  const connect = (a: Item, c: Item | Storyline): void => {
    if (a.conn) a.conn.push(c);
    else a.conn = [c];
  };

  if (anchors.length) {
    for (const track of doc.tracks) {
      if (track === primary) continue;
      const clips = doc.clipsOf(track.id);
      if (clips.length === 0) continue;
      const lane = laneOf(track);
      const transitions = doc.transitions.filter((t) => t.trackId === track.id);
      if (transitions.length) {
        let i = clips[0].recStart;
        for (const t of transitions) i = Math.min(i, t.editFrame - headOf(t));
        const a = anchorFor(i);
        connect(a, { lane, offset: anchorTime(a, i, seqRate), items: storyline(track, clips, i, newPlace(track, null)) });
      } else {
        const place = newPlace(track, lane);
        for (const clip of clips) {
          const a = anchorFor(clip.recStart);
          connect(a, clipItem(clip, place, 0, a));
        }
      }
    }
  }

  if (doc.markers.length) {
    w.add("UNSUPPORTED_FEATURE", "marker colours have no FCPXML equivalent (Final Cut colours markers by state)");
  }
  const sortedMarkers = [...doc.markers].sort((a, b) => a.frame - b.frame);
  for (const m of sortedMarkers) {
    // Primary items never overlap: only the last one starting at or before the frame can hold it.
    const a = anchors.length ? anchorFor(m.frame) : undefined;
    if (!a || !(a.tlStart <= m.frame && m.frame < a.tlEnd)) {
      w.add("MARKERS_DROPPED", `marker "${m.label}" at frame ${m.frame} sits outside every clip and cannot be attached`, m.id);
      continue;
    }
    const marker = el("marker", [
      ["start", anchorTime(a, m.frame, seqRate)],
      ["duration", fcpxmlFrameDuration(seqRate)],
      ["value", m.label],
    ]);
    if (a.marks) a.marks.push(marker);
    else a.marks = [marker];
  }
  return spineItems;
}
