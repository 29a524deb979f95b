// The page's pool of probed media, read by the time mapping.
import { WrenlyError } from "./errors";
import type { PoolMedia } from "./media";

export class MediaPool {
  /** Media id → entry, in insertion order (a replaced entry keeps its place). */
  readonly byId = new Map<string, PoolMedia>();

  add(entry: PoolMedia): void {
    // Video without a frame count cannot be mapped frame-exactly.
    if (entry.info.hasVideo && entry.info.nbFrames == null) {
      throw new WrenlyError("MISSING_MEDIA", `media ${entry.id} has video but no nbFrames — probe/backfill required before editing`);
    }
    this.byId.set(entry.id, entry);
  }

  has(id: string): boolean {
    return this.byId.has(id);
  }

  get(id: string): PoolMedia | null {
    return this.byId.get(id) ?? null;
  }

  require(id: string): PoolMedia {
    const entry = this.byId.get(id);
    if (!entry) throw new WrenlyError("NOT_FOUND", `media ${id} is not in the pool`);
    return entry;
  }

  ids(): string[] {
    return [...this.byId.keys()];
  }

  remove(id: string): boolean {
    return this.byId.delete(id);
  }
}
