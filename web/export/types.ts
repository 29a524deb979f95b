// What the page's own renderers take and give.
import type { Deliverable, Fit, MediaPool, SequenceDoc } from "../model";
import type { PcmCache, SourceManager } from "../playback/ports";
import type { ExportPhase } from "./runExport";

export interface RenderProgress {
  phase: ExportPhase;
  frame: number;
  totalFrames: number;
}

export interface ExportContext {
  doc: SequenceDoc;
  pool: MediaPool;
  sources: SourceManager;
  pcm: PcmCache;
  rotationOf: (mediaId: string) => number;
  deliverable: Deliverable | null;
  onProgress: (progress: RenderProgress) => void;
  signal: AbortSignal;
  fit?: Fit;
  bitrate?: number;
}

export interface StillFormat {
  type: string;
  quality?: number;
}

export interface StillContext {
  doc: SequenceDoc;
  pool: MediaPool;
  sources: SourceManager;
  rotationOf: (mediaId: string) => number;
  deliverable: Deliverable | null;
  frames: number[];
  format?: StillFormat;
  onProgress: (done: number, total: number) => void;
  signal: AbortSignal;
  fit?: Fit;
}

export interface StillResult {
  frame: number;
  blob: Blob;
}

export interface ExportRenderers {
  renderMovie(ctx: ExportContext): Promise<Blob>;
  renderAudioDeliverable(ctx: ExportContext): Promise<Blob>;
  renderStills(ctx: StillContext): Promise<StillResult[]>;
}
