// Puts a one-clip project into the editor's local snapshot and reloads the
// page, so a test starts from a sequence as if the user had cut it before.
import { createHash } from "node:crypto";
import { readFileSync } from "node:fs";
import { until, type Session } from "./harness";

export interface ClipProject {
  /** The fixture: video with sound. */
  clip: string;
  width: number;
  height: number;
  rate: { num: number; den: number };
  frames: number;
  deliverables?: unknown[];
}

export function audioDeliverable(
  id: string,
  name: string,
  format: "wav" | "m4a",
  bitDepth: 16 | 24 | 32,
  size: { width: number; height: number },
) {
  return {
    id,
    name,
    kind: "audio",
    audio: { format, sampleRate: 48000, channels: 2, bitDepth },
    width: size.width,
    height: size.height,
    fit: "letterbox",
    bitrate: null,
    overrides: {},
    opacityOverrides: {},
  };
}

export function snapshotOf(p: ClipProject) {
  const bytes = readFileSync(p.clip);
  const sha = (b: Buffer) => createHash("sha256").update(b).digest("hex");
  const fingerprint = {
    v: 1,
    bytes: bytes.length,
    headHash: sha(bytes.subarray(0, 1_048_576)),
    tailHash: sha(bytes.subarray(Math.max(0, bytes.length - 65_536))),
  };
  const assetId = `${bytes.length}-${fingerprint.headHash.slice(0, 16)}`;
  const media = {
    durationSec: (p.frames * p.rate.den) / p.rate.num,
    hasVideo: true,
    hasAudio: true,
    width: p.width,
    height: p.height,
    frameRate: { ...p.rate },
    isVfr: false,
    nbFrames: p.frames,
  };
  const clip = (id: string, trackId: string, role: string) => ({
    id,
    trackId,
    mediaId: assetId,
    role,
    recStart: 0,
    recDur: p.frames,
    srcIn: 0,
    linkedGroupId: "g",
    gainDb: 0,
    opacity: 1,
    color: null,
    transform: null,
    keyframes: null,
    speed: null,
    label: "",
  });
  return {
    assetId,
    snapshot: {
      v: 1,
      doc: {
        schemaVersion: 1,
        settings: {
          frameRate: { ...p.rate },
          width: p.width,
          height: p.height,
          startTcFrames: 0,
          dropFrame: false,
          audioSampleRate: 48000,
        },
        tracks: [
          { id: "V1", kind: "video", index: 0, name: "V1", muted: false, solo: false, locked: false },
          { id: "A1", kind: "audio", index: 0, name: "A1", muted: false, solo: false, locked: false },
        ],
        clips: [clip("cv", "V1", "video"), clip("ca", "A1", "audio")],
        transitions: [],
        markers: [],
        marks: { inFrame: null, outFrame: null },
        media: { [assetId]: { kind: "local", id: assetId, info: media, ptsTable: null } },
        deliverables: p.deliverables ?? [],
      },
      media: [
        {
          assetId,
          origin: { kind: "native-path", path: p.clip },
          fingerprint,
          asset: { media, ptsTable: null, rotation: 0 },
          label: "clip",
        },
      ],
      playhead: 0,
      marks: { inFrame: null, outFrame: null },
      targets: { video: "V1", audio: "A1" },
    },
  };
}

/** Writes a local project snapshot into the editor's database; `then` runs in the page afterwards. */
export async function putLocalSnapshot(s: Session, snapshot: unknown, then = ""): Promise<void> {
  // The page makes its database as it starts: wait for it rather than race it.
  await until(
    "the editor's database",
    () =>
      s.run<boolean>(
        `const db = await new Promise((ok, fail) => { const r = indexedDB.open("tolvo-wrenly"); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
         if (!db.objectStoreNames.contains("project")) { db.close(); return false; }
         await new Promise((ok, fail) => { const t = db.transaction("project", "readwrite"); t.objectStore("project").put(args[0], "local-project"); t.oncomplete = ok; t.onerror = () => fail(t.error); });
         db.close();${then}
         return true;`,
        snapshot,
      ),
    30000,
  );
}

/** Writes the snapshot into the editor's database, holds off the page's own save on unload, and reloads. */
export async function restoreClipProject(s: Session, p: ClipProject): Promise<string> {
  const { assetId, snapshot } = snapshotOf(p);
  await restoreSnapshot(s, snapshot);
  return assetId;
}

/** The same for a snapshot a test has put together itself. */
export async function restoreSnapshot(s: Session, snapshot: unknown): Promise<void> {
  await putLocalSnapshot(
    s,
    snapshot,
    `
     IDBObjectStore.prototype.put = function () { throw new Error("held for the test"); };
     setTimeout(() => location.reload(), 0);`,
  );
  await until(
    "the restored sequence",
    () => s.run<boolean>(`const b = document.querySelector("[data-testid=export-mp4]"); return !!b && !b.disabled;`),
    30000,
  );
}

/** The local project as the page last saved it, or null before its first save. */
export function savedLocalSnapshot<T = unknown>(s: Session): Promise<T | null> {
  return s.run<T | null>(`
    const db = await new Promise((ok, fail) => { const r = indexedDB.open("tolvo-wrenly"); r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
    const value = await new Promise((ok, fail) => {
      const r = db.transaction("project").objectStore("project").get("local-project");
      r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error);
    });
    db.close();
    return value ?? null;`);
}
