// The contract every interchange writer shares.
import type { MediaInfo, SequenceDoc } from "../model";
import type { ExportWarning } from "./warnings";

export type ExportTarget = "fcp" | "premiere" | "resolve" | "avid" | "neutral";

export interface ExportMediaMeta {
  name: string;
  path: string;
  reel: string;
  sourceTcFrames: number;
  info: MediaInfo;
  ptsTable: number[] | null;
  umid?: string;
  extra?: Record<string, string>;
}

export interface WriterInput {
  doc: SequenceDoc;
  name: string;
  media: (mediaId: string) => ExportMediaMeta;
  target?: ExportTarget;
  now?: string;
  generator?: string;
  idFactory?: () => string;
}

export interface WriterResult {
  text: string;
  warnings: ExportWarning[];
}
