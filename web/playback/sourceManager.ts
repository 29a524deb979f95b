// The pool of open frame sources, keyed by media id; least recently used closed first.
import type { ByteSource } from "../media/byteSource";
import { openFrameSource, type FrameSource, type FrameSourceOptions, type PreviewLimit } from "./frameSource";

export interface SourceOpener {
  open(mediaId: string): Promise<ByteSource>;
}

export interface SourceManagerOptions {
  maxOpen?: number;
  openFrameSourceFn?: (bytes: ByteSource, options: FrameSourceOptions) => Promise<FrameSource>;
  previewLimit?: PreviewLimit;
}

const DISPOSED = "SourceManager is disposed";

export class SourceManager {
  private readonly maxOpen: number;
  private readonly openFrameSourceFn: NonNullable<SourceManagerOptions["openFrameSourceFn"]>;
  private readonly frameOpts: FrameSourceOptions;
  private readonly sources = new Map<string, FrameSource>();
  private readonly pending = new Map<string, Promise<FrameSource>>();
  private disposed = false;

  constructor(
    private readonly opener: SourceOpener,
    options: SourceManagerOptions = {},
  ) {
    this.maxOpen = options.maxOpen ?? 8;
    this.openFrameSourceFn = options.openFrameSourceFn ?? openFrameSource;
    this.frameOpts = options.previewLimit ? { previewLimit: options.previewLimit } : {};
  }

  get(mediaId: string): Promise<FrameSource> {
    if (this.disposed) return Promise.reject(new Error(DISPOSED));
    const open = this.sources.get(mediaId);
    if (open) {
      this.sources.delete(mediaId);
      this.sources.set(mediaId, open);
      return Promise.resolve(open);
    }
    const running = this.pending.get(mediaId);
    if (running) return running;
    const job = (async () => {
      try {
        const bytes = await this.opener.open(mediaId);
        const source = await this.openFrameSourceFn(bytes, this.frameOpts);
        if (this.disposed) {
          source.close();
          throw new Error(DISPOSED);
        }
        this.sources.set(mediaId, source);
        this.evict();
        return source;
      } finally {
        this.pending.delete(mediaId);
      }
    })();
    this.pending.set(mediaId, job);
    return job;
  }

  prewarm(mediaId: string): void {
    if (this.disposed || this.sources.has(mediaId) || this.pending.has(mediaId)) return;
    this.get(mediaId).catch(() => undefined);
  }

  openCount(): number {
    return this.sources.size;
  }

  close(mediaId: string): void {
    const s = this.sources.get(mediaId);
    if (!s) return;
    this.sources.delete(mediaId);
    s.close();
  }

  dispose(): void {
    this.disposed = true;
    for (const s of this.sources.values()) s.close();
    this.sources.clear();
  }

  private evict(): void {
    for (const [id, s] of this.sources) {
      if (this.sources.size <= this.maxOpen) break;
      this.sources.delete(id);
      s.close();
    }
  }
}
