// Which media the open sequence uses: a take or an asset a clip uses stays in
// the bin, and only used takes get their derived media made.
import type { SequenceDoc } from "../model";

export function usedMediaIds(doc: SequenceDoc): Set<string> {
  const ids = new Set<string>();
  for (const c of doc.clips) ids.add(c.mediaId);
  return ids;
}
