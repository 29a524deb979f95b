// The media resolver as the editor sees it: the store builds one through
// `MediaServices` and hands its entries to the views.
import type { AssetOrigin, AssetRecord, MediaBytes } from "../model/assets";
import type { NativeFileBlob } from "../storage/nativeAdapter";

export type Availability = "ready" | "fetching" | "needs-permission" | "offline";

export interface ResolverEntry {
  record: AssetRecord;
  availability: Availability;
  bytes: MediaBytes | null;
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
  relink(
    assetId: string,
    file: unknown,
    options?: { acceptSimilar?: boolean },
  ): Promise<{ ok: boolean; match: "exact" | "similar" | "different" }>;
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
}
