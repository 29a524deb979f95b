// The one video layer an edit decision list can hold: the topmost clip of
// each span between cut points.
import { clipEnd, type Clip, type SequenceDoc } from "../../model";

export interface VideoRun {
  start: number;
  end: number;
  clip: Clip | null;
}

class RunRecord implements VideoRun {
  constructor(
    public start: number,
    public end: number,
    public clip: Clip | null,
  ) {}
}

/** Topmost video clip per span between cut points; neighbours showing the same clip merge. */
export function flattenVideoRuns(doc: SequenceDoc): { runs: VideoRun[]; layered: boolean } {
  const tracks = doc.tracksOf("video");
  const perTrack = tracks.map((t) => doc.clipsOf(t.id));
  let count = 2;
  for (const list of perTrack) count += 2 * list.length;
  // Every clip edge, sorted natively as numbers, then each frame once.
  const all = new Float64Array(count);
  all[0] = 0;
  all[1] = doc.durationFrames();
  let k = 2;
  for (const list of perTrack) {
    for (const c of list) {
      all[k++] = c.recStart;
      all[k++] = clipEnd(c);
    }
  }
  all.sort();
  const cuts: number[] = [];
  for (let i = 0; i < all.length; i++) if (i === 0 || all[i] !== all[i - 1]) cuts.push(all[i]);
  const runs: VideoRun[] = [];
  let layered = false;
  // Spans ascend, so one cursor per track finds the clip under each span's first frame.
  const cursor = perTrack.map(() => 0);
  for (let i = 0; i + 1 < cuts.length; i++) {
    const a = cuts[i];
    const b = cuts[i + 1];
    let shown: Clip | null = null;
    let covering = 0;
    for (let k = tracks.length - 1; k >= 0; k--) {
      const list = perTrack[k];
      while (cursor[k] < list.length && clipEnd(list[cursor[k]]) <= a) cursor[k]++;
      const c = list[cursor[k]];
      if (!c || c.recStart > a) continue;
      covering++;
      shown ??= c;
    }
    if (covering > 1) layered = true;
    const last = runs[runs.length - 1];
    if (last && last.clip === shown) last.end = b;
    else runs.push(new RunRecord(a, b, shown));
  }
  return { runs, layered };
}
