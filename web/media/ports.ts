// The media resolver as the editor sees it: the store builds one through
// `MediaServices` and hands its entries to the views.
import type { AssetInfo, AssetOrigin, AssetRecord, MediaBytes } from "../model/assets";
import type { MediaInfo } from "../model/media";
import type { NativeFileBlob } from "../storage/nativeAdapter";

/** "probe": a record that never had a fingerprint matched by what its probe found. */
export type RelinkMatch = "exact" | "similar" | "different" | "probe";

export type Availability = "ready" | "fetching" | "needs-permission" | "offline";

export interface ResolverEntry {
  record: AssetRecord;
  availability: Availability;
  bytes: MediaBytes | null;
  /** The bytes are the project's backup copy: this machine's own file is missing or changed. */
  fromBackup?: true;
}

export interface MediaResolver {
  list(): ResolverEntry[];
  get(assetId: string): ResolverEntry | null;
  remove(assetId: string): boolean;
  importLocal(file: unknown): Promise<{ entry: ResolverEntry; duplicate: boolean }>;
  importNative(path: string): Promise<{ entry: ResolverEntry; duplicate: boolean }>;
  registerRemote(record: AssetRecord): ResolverEntry;
  resolve(assetId: string, options: { interactive: boolean }): Promise<ResolverEntry | null>;
  markBackedUp(assetId: string, projectMediaId: string): ResolverEntry | null;
  relink(assetId: string, file: unknown, options?: { acceptSimilar?: boolean }): Promise<{ ok: boolean; match: RelinkMatch }>;
  /** Relinks to a native file, which the asset then reads from. */
  relinkPath?(assetId: string, path: string): Promise<{ ok: boolean; match: RelinkMatch }>;
  /** The file at a path as footage when its probe agrees with the stated media; null when it does not. */
  importNativeMatching?(path: string, stated: MediaInfo): Promise<{ entry: ResolverEntry; duplicate: boolean } | null>;
  /** Drops the open views of a rewritten native file and checks it again. */
  reopenPath?(path: string): Promise<void>;
  /** Replaces an asset's record (a new entry object, so views see the change). */
  replaceRecord?(assetId: string, record: AssetRecord): void;
}

/** Origin → signed URL of the service's storage, or null. */
export type RemoteUrlLookup = (origin: AssetOrigin) => string | null;

/** What the media subsystem gives the editor store's services. */
export interface MediaServices {
  createResolver(getRemoteUrl: RemoteUrlLookup, openNative?: (path: string) => Promise<NativeFileBlob>): MediaResolver;
  /** Describes a file from its bytes (the resolver's own probe). */
  probeMedia?(bytes: MediaBytes): Promise<AssetInfo>;
}
