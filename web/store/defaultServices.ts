// The implementations the store is built over when the caller names none.
// Each entry is replaced by the real module of its subsystem; until one is
// there, the store works without that capability and says so when asked.
import { defaultTimelinePrefs } from "../timeline/prefs";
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
    createSourceManager: () => ({ get: () => Promise.reject(new Error("no decoder")), prewarm() {}, close() {}, dispose() {} }),
    createPcmCache: () => ({ load: async () => null, peek: () => null, clear() {} }),
    decodePcm: () => Promise.reject(new Error("no audio decoder")),
    createAudioEngine: () => ({ start: () => () => 0, stop() {}, scrub() {}, stopScrub() {}, dispose() {} }),
    createMonitorPlayer: () => {
      let playing = false;
      return {
        seek() {},
        invalidate() {},
        play: () => void (playing = true),
        pause: () => void (playing = false),
        isPlaying: () => playing,
        dispose() {},
      };
    },
    useDerivedStore: () => ({ peaks: () => null, strip: () => null, version: () => 0, request() {} }),
    createGestures: () => ({ isActive: () => false, previewDoc: () => null, cancel() {} }),
    defaultTimelinePrefs,
  };
}
