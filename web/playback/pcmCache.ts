// Decoded sound per media id, least recently used first, within a byte budget.
import type { ByteSource } from "../media/byteSource";
import type { PcmBuffer } from "./pcm";

export const PCM_CACHE_BYTES = 268_435_456;

export interface PcmCacheOptions {
  open: (mediaId: string) => Promise<ByteSource>;
  decode: (bytes: ByteSource) => Promise<PcmBuffer>;
  maxBytes?: number;
}

export class PcmCache {
  private readonly maxBytes: number;
  private readonly cache = new Map<string, PcmBuffer>();
  private readonly pending = new Map<string, Promise<PcmBuffer | null>>();
  private bytes = 0;

  constructor(private readonly opts: PcmCacheOptions) {
    this.maxBytes = opts.maxBytes ?? PCM_CACHE_BYTES;
  }

  peek(mediaId: string): PcmBuffer | null {
    const hit = this.cache.get(mediaId);
    if (!hit) return null;
    this.cache.delete(mediaId);
    this.cache.set(mediaId, hit);
    return hit;
  }

  load(mediaId: string): Promise<PcmBuffer | null> {
    const hit = this.peek(mediaId);
    if (hit) return Promise.resolve(hit);
    const running = this.pending.get(mediaId);
    if (running) return running;
    const job = (async () => {
      try {
        const buffer = await this.opts.decode(await this.opts.open(mediaId));
        const old = this.cache.get(mediaId);
        if (old) this.bytes -= old.data.byteLength;
        this.cache.delete(mediaId);
        this.cache.set(mediaId, buffer);
        this.bytes += buffer.data.byteLength;
        this.evict();
        return buffer;
      } catch {
        return null;
      } finally {
        this.pending.delete(mediaId);
      }
    })();
    this.pending.set(mediaId, job);
    return job;
  }

  cachedBytes(): number {
    return this.bytes;
  }

  clear(): void {
    this.cache.clear();
    this.bytes = 0;
  }

  private evict(): void {
    for (const [id, b] of this.cache) {
      if (this.bytes <= this.maxBytes || this.cache.size <= 1) break;
      this.cache.delete(id);
      this.bytes -= b.data.byteLength;
    }
  }
}
