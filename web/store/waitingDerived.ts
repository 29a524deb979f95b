// Project takes whose peaks and filmstrips wait until a clip uses them or the
// source monitor shows them: a listing of hundreds of takes makes derived
// media only for the few that are cut or viewed.
import type { MediaPool, SequenceDoc } from "../model";
import { usedMediaIds } from "./mediaUse";
import type { DerivedStore } from "./ports";

export interface WaitingDerived {
  add(mediaId: string): void;
  /** Its derived media were asked for elsewhere, or it left the editor. */
  leave(mediaId: string): void;
  /** Asks for the derived media of one medium now, waiting or not. */
  request(mediaId: string): void;
  /** Asks for the derived media of the waiting media that clips now use. */
  requestUsed(): void;
}

export function createWaitingDerived(host: { pool: MediaPool; derived: DerivedStore; doc(): SequenceDoc }): WaitingDerived {
  const waiting = new Set<string>();
  return {
    add: (mediaId) => void waiting.add(mediaId),
    leave: (mediaId) => void waiting.delete(mediaId),
    request(mediaId) {
      const media = host.pool.get(mediaId);
      if (!media) return;
      waiting.delete(mediaId);
      host.derived.request(mediaId, media.info);
    },
    requestUsed() {
      if (waiting.size === 0) return;
      const used = usedMediaIds(host.doc());
      for (const id of [...waiting]) {
        if (!used.has(id)) continue;
        const media = host.pool.get(id);
        waiting.delete(id);
        if (media) host.derived.request(id, media.info);
      }
    },
  };
}
