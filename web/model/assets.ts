// An imported asset's persisted record: where its bytes come from, how it is
// recognised again, and what its probe found.
import type { MediaInfo } from "./media";

/** Bytes of a media item: a browser file or a native file view. */
export interface MediaBytes {
  size: number;
  slice(start?: number, end?: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

export type AssetOrigin =
  | { kind: "local-file"; name: string }
  | { kind: "local-handle"; name: string }
  | { kind: "native-path"; path: string }
  | { kind: "take"; takeId: string }
  | { kind: "project-media"; mediaId: string };

export interface AssetFingerprint {
  v: 1;
  bytes: number;
  headHash: string;
  tailHash: string;
}

export interface AssetInfo {
  media: MediaInfo;
  ptsTable: number[] | null;
  rotation: number;
}

export interface AssetRecord {
  assetId: string;
  origin: AssetOrigin;
  fingerprint: AssetFingerprint;
  asset: AssetInfo;
  label: string;
  labelColor?: string;
  projectMediaId?: string;
  /** The tape or reel name an imported edit list gave the media; exports write it in place of the file name. */
  reel?: string;
}
