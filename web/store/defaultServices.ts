// The implementations the store is built over when the caller names none.
// Each entry is replaced by the real module of its subsystem; until one is
// there, the store works without that capability and says so when asked.
import { playbackServices } from "../playback/services";
import { timelineServices } from "../timeline";
import type {
  AssetRecord,
  MediaResolver,
  ResolverEntry,
  StoreServices,
} from "./services";

const UNAVAILABLE = "Importing footage is not available in this build yet";

function emptyResolver(): MediaResolver {
  const entries = new Map<string, ResolverEntry>();
  return {
    list: () => [...entries.values()],
    get: (id) => entries.get(id) ?? null,
    remove: (id) => entries.delete(id),
    importLocal: () => Promise.reject(new Error(UNAVAILABLE)),
    importNative: () => Promise.reject(new Error(UNAVAILABLE)),
    registerRemote(record: AssetRecord) {
      const entry = entries.get(record.assetId) ?? { record, availability: "offline" as const, bytes: null };
      entries.set(record.assetId, entry);
      return entry;
    },
    resolve: async (id) => entries.get(id) ?? null,
    markBackedUp: (id, projectMediaId) => {
      const entry = entries.get(id);
      if (entry) entry.record.projectMediaId = projectMediaId;
      return entry ?? null;
    },
    relink: async () => ({ ok: false, match: "different" }),
  };
}

export function defaultStoreServices(): StoreServices {
  return {
    createResolver: () => emptyResolver(),
    ...playbackServices,
    ...timelineServices,
  };
}
