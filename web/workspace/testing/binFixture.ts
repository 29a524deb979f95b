// Bin entries for panel tests, put straight into the fake resolver.
import type { AssetRecord, Availability, NleStore, ResolverEntry } from "../../store";
import { storeInternals } from "../../store";
import type { FakeResolver } from "../../store/testing/fakes";

export function binRecord(id: string, patch: Partial<AssetRecord> = {}): AssetRecord {
  return {
    assetId: id,
    origin: { kind: "native-path", path: `/footage/${id}.mp4` },
    fingerprint: { v: 1, bytes: 1, headHash: "h", tailHash: "t" },
    asset: {
      media: {
        durationSec: 4,
        hasVideo: true,
        hasAudio: true,
        width: 1920,
        height: 1080,
        frameRate: { num: 24, den: 1 },
        isVfr: false,
        nbFrames: 96,
      },
      ptsTable: null,
      rotation: 0,
    },
    label: `Clip ${id}`,
    ...patch,
  };
}

export function fillBin(
  store: NleStore,
  resolver: FakeResolver,
  records: AssetRecord[],
  availability: Record<string, Availability> = {},
): void {
  for (const record of records) {
    const entry: ResolverEntry = { record, availability: availability[record.assetId] ?? "ready", bytes: null };
    resolver.entries.set(record.assetId, entry);
  }
  storeInternals(store).syncBin();
}
