// The selection record and the functions that build it and keep it true to
// the document: clips that exist, edit points where a clip starts or ends,
// and a gap only while exactly that span is still empty.
import type { EditPoint, GapSpan, SequenceDoc, Selection } from "../model";

export function gapAt(doc: SequenceDoc, trackId: string, frame: number): GapSpan | null {
  if (frame < 0) return null;
  let next: number | null = null;
  let start = 0;
  let any = false;
  for (const c of doc.clips) {
    if (c.trackId !== trackId) continue;
    any = true;
    const end = c.recStart + c.recDur;
    if (c.recStart <= frame && frame < end) return null;
    if (c.recStart > frame && (next === null || c.recStart < next)) next = c.recStart;
    if (end <= frame && end > start) start = end;
  }
  if (!any || next === null) return null;
  return { trackId, start, end: next };
}

export function gapSelection(gap: GapSpan): Selection {
  return { clipIds: [], editPoints: [], gap };
}

export function normalizeSelection(doc: SequenceDoc, selection: Selection): Selection {
  const out: Selection = { clipIds: [], editPoints: [] };
  if (selection.clipIds.length > 0) {
    const wanted = new Set(selection.clipIds);
    const existing = new Set<string>();
    for (const c of doc.clips) if (wanted.has(c.id)) existing.add(c.id);
    const seen = new Set<string>();
    for (const id of selection.clipIds) {
      if (seen.has(id)) continue;
      seen.add(id);
      if (existing.has(id)) out.clipIds.push(id);
    }
  }
  if (selection.editPoints.length > 0) {
    const cuts = new Set<string>();
    const tracks = new Set(selection.editPoints.map((p) => p.trackId));
    for (const c of doc.clips) {
      if (!tracks.has(c.trackId)) continue;
      cuts.add(`${c.trackId}:${c.recStart}`);
      cuts.add(`${c.trackId}:${c.recStart + c.recDur}`);
    }
    const seen = new Set<string>();
    for (const p of selection.editPoints) {
      const key = `${p.trackId}:${p.frame}`;
      if (seen.has(key)) continue;
      seen.add(key);
      if (cuts.has(key)) out.editPoints.push({ trackId: p.trackId, frame: p.frame });
    }
  }
  const gap = selection.gap;
  if (gap) {
    const now = gapAt(doc, gap.trackId, gap.start);
    if (now && now.start === gap.start && now.end === gap.end) out.gap = { ...gap };
  }
  return out;
}

export function selectClip(selection: Selection, clipId: string, additive: boolean): Selection {
  if (!additive) return { clipIds: [clipId], editPoints: [] };
  const clipIds = selection.clipIds.includes(clipId) ? selection.clipIds.filter((id) => id !== clipId) : [...selection.clipIds, clipId];
  const editPoints: EditPoint[] = selection.editPoints.map((p) => ({ ...p }));
  return { clipIds, editPoints };
}

export function rangeSelection(doc: SequenceDoc, start: number, endExclusive: number, trackIds: readonly string[]): Selection {
  const only = new Set(trackIds);
  const hits = doc.clips
    .filter((c) => only.has(c.trackId) && c.recStart < endExclusive && start < c.recStart + c.recDur)
    .sort((a, b) => a.recStart - b.recStart);
  return { clipIds: hits.map((c) => c.id), editPoints: [] };
}
