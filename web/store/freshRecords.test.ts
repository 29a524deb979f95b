// States of the undo history share their records, and production builds do not
// freeze them: a store member that wrote into a record it did not make itself
// would silently change earlier undo steps. Every member of the store (and of
// its source monitor and timeline gestures) is called here, with and without
// the freeze, and no recorded state may change. A member missing from the
// table fails the test, so a new one gets checked too.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../telemetry/reportError", () => ({ reportError: vi.fn() }));

import { timelineCommands } from "../commands/registry";
import { sequenceToXmeml } from "../interchange/xmeml";
import { serializeSequence, type MediaInfo, type SequenceDoc } from "../model";
import { setFreezeSharedRecords } from "../ops";
import { TEST_MEDIA } from "../ops/testing/media";
import { parseTimeline } from "../ops/testing/notation";
import { docJson } from "../ops/testing/opCase";
import { trackLanes } from "../timeline/geometry";
import { createTimelineGestures, NO_MODS } from "../timeline/gestures";
import { takeQueuedToasts } from "../telemetry/toasts";
import type { MediaMembers } from "./mediaMembers";
import type { NativeAdapter } from "./ports";
import { useWrenlyNleStore } from "./store";
import { fakeWorld, memoryProject, probingResolver } from "./testing/fakes";
import { fakeService } from "./testing/fakeService";
import { loadTimeline } from "./testing/storeFixture";
import type { NleStore } from "./types";

const INFO: MediaInfo = {
  durationSec: 4,
  hasVideo: true,
  hasAudio: true,
  width: 64,
  height: 36,
  frameRate: { num: 24, den: 1 },
  isVfr: false,
  nbFrames: 96,
};

/** A store over a native "disk" of two files, bound to a scripted service, with the real commands and gestures. */
function boundStore() {
  const service = fakeService();
  const ok = (data: unknown) => ({ status: 200, body: { data } });
  const summary = (id: string, name: string) => ({
    id,
    name,
    docRevision: 1,
    frameRateNum: 24,
    frameRateDen: 1,
    durationFrames: 48,
    updatedAt: "2026-01-01T00:00:00.000Z",
  });
  let revision = 1;
  service.on("GET /api/sequence", (req) =>
    new URLSearchParams(req.path.split("?")[1]).has("projectId")
      ? ok([summary("s1", "One"), summary("s2", "Two")])
      : ok({ id: "s2", doc: serializeSequence(parseTimeline("V1: A0-48 B48-96; A1: a0-48#a")), docRevision: 1, media: [] }),
  );
  service.on("PUT /api/sequence", () => ok({ docRevision: ++revision }));
  service.on("POST /api/sequence", () => ok({ id: "s3", docRevision: 1 }));

  const files = new Map([
    ["/m/one.mp4", new Uint8Array(3000).fill(1)],
    ["/m/two.mp4", new Uint8Array(3100).fill(2)],
  ]);
  const open = async (path: string) => {
    const bytes = files.get(path);
    if (!bytes) throw `open ${path}: No such file or directory`;
    const blob = new Blob([bytes]);
    return { path, size: bytes.length, slice: (s: number, e: number) => blob.slice(s, e) };
  };
  const native: NativeAdapter = {
    openPath: open,
    pickPaths: async () => ["/m/two.mp4"],
    transcodeFile: async (path) => path,
    uploadFile: async () => {},
    writeFileBytes: async () => {},
    saveFilePath: async () => null,
    pickDirectory: async () => null,
    revealPath: async () => {},
    revealLabel: "Show in folder",
  };
  const world = fakeWorld();
  world.services.createResolver = probingResolver(async () => ({
    media: INFO,
    ptsTable: null,
    rotation: 0,
    pixelAspect: { num: 1, den: 1 },
    startTimecode: null,
    videoTrackCount: 1,
    audioTrackCount: 1,
  }));
  // The real dispatcher and gestures: they write through the operations too.
  world.services.makeDispatcher = undefined;
  world.services.createGestures = createTimelineGestures;
  const store = useWrenlyNleStore({ services: world.services, localProject: memoryProject(), native });
  for (const m of TEST_MEDIA) store.pool.add(m);
  return { store, service };
}

/** Every state the history holds now. */
function recordedStates(store: NleStore): SequenceDoc[] {
  const h = store.session.history;
  return [...h.past, h.current, ...h.future];
}

type Call = (store: NleStore) => unknown;

const xmeml = () =>
  sequenceToXmeml({
    doc: parseTimeline("V1: A0-48 B48-96"),
    name: "Imported cut",
    media: (id) => ({ name: id, reel: id, path: `/m/${id}.mov`, sourceTcFrames: 0, info: TEST_MEDIA[0].info, ptsTable: null }),
    target: "premiere",
  }).text;

const asset = (s: NleStore, i = 0) => s.bin()[i]?.record.assetId ?? "none";
const clipId = (s: NleStore) => s.session.doc.clips[0]?.id ?? "none";
const trackId = (s: NleStore) => s.session.doc.tracks[0]?.id ?? "none";

/** Pointer drags over the start, middle and end of the first clip with every tool. */
async function drags(s: NleStore): Promise<void> {
  s.setZoom(1);
  s.setScrollFrame(0);
  const clip = s.session.doc.clips[0];
  const lane = trackLanes(s.session.doc, s.timelinePrefs().trackHeights).find((l) => l.track.id === clip?.trackId);
  if (!clip || !lane) throw new Error("no clip to drag");
  const mods = NO_MODS;
  for (const tool of ["select", "trim", "position", "blade"] as const) {
    s.setTool(tool);
    for (const at of [1, clip.recDur / 2, clip.recDur - 1]) {
      for (const y of [lane.y + 4, lane.y + lane.height / 2]) {
        const x = clip.recStart + at;
        s.gestures.pointerDown(x, y, mods);
        s.gestures.pointerMove(x + 15, y, mods);
        s.gestures.pointerMove(x + 30, y + 2, { ...mods, alt: true });
        s.gestures.pointerUp();
      }
    }
  }
  s.setTool("select");
}

// Members in the order they are called; accessors are called with nothing.
const CALLS: Record<string, Call> = {
  importPaths: (s) => s.importPaths(["/m/one.mp4", "/m/two.mp4"]),
  importFiles: (s) => s.importFiles([new File([new Uint8Array(900).fill(3)], "three.mp4")]),
  pickAndImport: (s) => s.pickAndImport(),
  pickAndImportLocal: (s) => s.pickAndImportLocal(),
  placeInTimeline: (s) => s.placeInTimeline(asset(s)),
  appendToTimeline: (s) => s.appendToTimeline(asset(s, 1)),
  runOps: (s) => s.runOps([{ name: "set_clip_gain", args: { clipId: clipId(s), gainDb: -3 } }]),
  undo: (s) => s.undo(),
  redo: (s) => s.redo(),
  applySelection: (s) => s.applySelection([clipId(s)]),
  applyMarks: (s) => s.applyMarks({ inFrame: 4, outFrame: 30 }),
  scrubTo: (s) => s.scrubTo(12),
  setViewportWidth: (s) => s.setViewportWidth(1000),
  setZoom: (s) => s.setZoom(1),
  setScrollFrame: (s) => s.setScrollFrame(0),
  setFocusedPanel: (s) => s.setFocusedPanel("timeline"),
  dispatch: (s) => {
    for (const c of timelineCommands) {
      s.applySelection([clipId(s)]);
      s.scrubTo(20);
      s.dispatch(c.id);
    }
  },
  gestures: drags,
  source: (s) => {
    const src = s.source;
    expect(src.open(asset(s))).toBe(true);
    src.applyMarks({ inFrame: 2, outFrame: 20 });
    src.setMarks({ inFrame: 3, outFrame: 21 });
    src.attachCanvas({});
    src.scrubTo(5);
    src.togglePlay();
    src.shuttle(2);
    s.setFocusedPanel("source");
    for (const c of timelineCommands) s.dispatch(c.id);
    src.close();
    src.dispose();
  },
  setEditingMarker: (s) => s.setEditingMarker(s.session.doc.markers[0]?.id ?? null),
  toggleTargetTrack: (s) => s.toggleTargetTrack(trackId(s)),
  setAccent: (s) => s.setAccent("#3aa0ff"),
  setTimelinePrefs: (s) => s.setTimelinePrefs({ ...s.timelinePrefs(), clipNames: "always" } as never),
  attachCanvas: (s) => s.attachCanvas({}),
  detachCanvas: (s) => {
    s.attachCanvas({});
    s.detachCanvas({});
  },
  togglePlay: (s) => {
    s.togglePlay();
    s.togglePlay();
  },
  shuttle: (s) => s.shuttle(2),
  setTool: (s) => s.setTool("blade"),
  setSnapping: (s) => s.setSnapping(false),
  setProfile: (s) => s.setProfile("avid"),
  setSegmentMode: (s) => s.setSegmentMode("off"),
  bumpGesture: (s) => s.bumpGesture(),
  selectBinAsset: (s) => s.selectBinAsset(asset(s)),
  updateBinFolders: (s) => s.updateBinFolders(s.binFolders()),
  footageRank: (s) => s.footageRank("take"),
  footageSlate: (s) => s.footageSlate("take"),
  setBackupFolderId: (s) => s.setBackupFolderId("f1"),
  setPreviewDeliverableId: (s) => s.setPreviewDeliverableId(s.session.doc.deliverables[0]?.id ?? null),
  renameBinAsset: (s) => s.renameBinAsset(asset(s), "Renamed"),
  setBinLabelColor: (s) => s.setBinLabelColor([asset(s)], "red"),
  binLabelColorOf: (s) => s.binLabelColorOf(asset(s)),
  posterFor: (s) => s.posterFor(asset(s)),
  matchClipToSource: (s) => s.matchClipToSource(s.session.doc.clips.find((c) => c.mediaId === asset(s))?.id ?? "none"),
  reconnectAsset: (s) => s.reconnectAsset(asset(s)),
  // Outside the store's type but on the object with the media members; imports and restores call it.
  rescueUndecodable: (s) => (s as NleStore & MediaMembers).rescueUndecodable(s.bin()[0]),
  saveLocalNow: (s) => s.saveLocalNow(),
  restoreLocalProject: (s) => s.restoreLocalProject(),
  exportMovie: (s) => s.exportMovie(),
  exportAllDeliverables: (s) => s.exportAllDeliverables(),
  exportStillFrames: (s) => s.exportStillFrames({ frames: [0] }),
  cancelExport: (s) => s.cancelExport(),
  bindPersistence: (s) => s.bindPersistence({ projectId: "p1" }),
  refreshSequences: (s) => s.refreshSequences(),
  saveNow: (s) => s.saveNow(),
  settleSaves: (s) => s.settleSaves(),
  refreshMediaUrls: (s) => s.refreshMediaUrls(),
  refreshProjectFootage: (s) => s.refreshProjectFootage({ force: true }),
  backupToProject: (s) => s.backupToProject([asset(s)], "f1"),
  openSequence: (s) => s.openSequence("s2"),
  createSequence: (s) => s.createSequence(),
  renameSequence: (s) => s.renameSequence("s1", "Renamed"),
  importXmeml: (s) => s.importXmeml(xmeml()),
  pickAndImportXmeml: (s) => s.pickAndImportXmeml(),
  removeBinAssets: (s) => s.removeBinAssets([asset(s, 1)]),
  setReadOnly: (s) => {
    s.setReadOnly(true);
    s.setReadOnly(false);
  },
  unbindPersistence: (s) => s.unbindPersistence(),
  adoptMediaUrls: (s) => s.adoptMediaUrls({ take1: "https://storage.example/t1?sig=a" }),
  dispose: (s) => s.dispose(),
};

// Values and state accessors: read, never written through.
const READS = [
  "session",
  "pool",
  "resolver",
  "derived",
  "native",
  "hasNativePlatform",
  "docVersion",
  "activeDoc",
  "readOnly",
  "selection",
  "marks",
  "focusedPanel",
  "editingMarkerId",
  "clipboard",
  "targetTracks",
  "accent",
  "timelinePrefs",
  "playhead",
  "playing",
  "zoom",
  "scrollFrame",
  "tool",
  "snapping",
  "profile",
  "segmentMode",
  "gestureVersion",
  "bin",
  "mediaUrls",
  "importing",
  "selectedBinId",
  "binFolders",
  "backupFolderId",
  "sequences",
  "activeSequenceId",
  "deliverables",
  "previewDeliverableId",
  "previewFormat",
  "saveStatus",
  "uploads",
  "exporting",
  "sourceAssetId",
];

beforeEach(() => {
  vi.stubGlobal("window", {});
  takeQueuedToasts();
});
afterEach(() => {
  setFreezeSharedRecords(true);
  vi.unstubAllGlobals();
});

it("the table covers every member of the store", () => {
  const { store } = boundStore();
  const members = Object.keys(store).filter((k) => !READS.includes(k));
  expect(members.filter((k) => !(k in CALLS)).sort()).toEqual([]);
  expect(
    Object.keys(CALLS)
      .filter((k) => !(k in store))
      .sort(),
  ).toEqual([]);
});

describe.each([false, true])("store members with shared records frozen: %s", (freeze) => {
  it("never change a state the undo history recorded", async () => {
    setFreezeSharedRecords(freeze);
    const { store } = boundStore();
    loadTimeline(store, "V1: A0-48 B48-96; A1: a0-48#a b48-96#b");
    const seen = new Map<SequenceDoc, string>();
    const remember = () => {
      for (const state of recordedStates(store)) if (!seen.has(state)) seen.set(state, docJson(state));
    };
    remember();
    for (const [name, call] of Object.entries(CALLS)) {
      await call(store);
      for (const read of READS) {
        const v = (store as unknown as Record<string, unknown>)[read];
        if (typeof v === "function" && v.length === 0) v();
      }
      await new Promise((r) => setTimeout(r, 0)); // what a member left running
      for (const [state, json] of seen) expect(docJson(state), `${name} changed a recorded state`).toBe(json);
      remember();
    }
    // The calls did edit: the history went through many states.
    expect(seen.size).toBeGreaterThan(20);
  });
});
