// The real editor store over the fake neighbours of the store's tests, with
// this module's dispatcher and behaviour profiles plugged in, a test
// timeline loaded, the bin holding the test media and a source monitor.
import { emptyMarks, SequenceDoc, type Marks } from "../../model";
import { TEST_MEDIA, TEST_SETTINGS } from "../../ops/testing/media";
import { parseTimeline } from "../../ops/testing/notation";
import type { SourceMonitorContext } from "../../store/ports";
import { storeInternals, useWrenlyNleStore } from "../../store/store";
import { fakeWorld, memoryProject } from "../../store/testing/fakes";
import type { NleStore } from "../../store/types";
import { takeQueuedToasts } from "../../telemetry/toasts";
import { behaviorProfileById, effectiveBehavior } from "../behavior";
import type { CommandContext } from "../context";
import { makeDispatcher } from "../dispatcher";

export interface SourceState {
  assetId: string | null;
  doc: SequenceDoc | null;
  playhead: number;
  playing: boolean;
  playRate: number;
  marks: Marks;
}

export interface StoreHarness {
  store: NleStore;
  world: ReturnType<typeof fakeWorld>;
  /** The context the store handed the dispatcher. */
  context: CommandContext;
  source: SourceState;
  /** Opens a test media in the source monitor and focuses it. */
  openSource: (mediaId: string) => void;
  /** Toasts shown since the last call, as "type: message". */
  toasts: () => string[];
  /** Every undo step the session holds. */
  undoDepth: () => number;
}

function sourceDoc(mediaId: string): SequenceDoc {
  const media = TEST_MEDIA.find((m) => m.id === mediaId)!;
  const frames = media.info.nbFrames ?? Math.round(media.info.durationSec * 24);
  return new SequenceDoc({
    settings: TEST_SETTINGS,
    tracks: [{ id: "S", kind: media.info.hasVideo ? "video" : "audio", index: 0, name: "S", muted: false, solo: false, locked: false }],
    clips: [
      {
        id: "src",
        trackId: "S",
        mediaId,
        role: media.info.hasVideo ? "video" : "audio",
        recStart: 0,
        recDur: frames,
        srcIn: 0,
        linkedGroupId: null,
        gainDb: 0,
        opacity: 1,
        color: null,
        transform: null,
        keyframes: null,
        speed: null,
        label: "",
      },
    ],
  });
}

export function storeHarness(timeline: string, options: { profile?: string; labels?: Record<string, string> } = {}): StoreHarness {
  const world = fakeWorld();
  let context: CommandContext | undefined;
  const store = useWrenlyNleStore({
    services: {
      ...world.services,
      makeDispatcher: (ctx) => makeDispatcher((context = ctx)),
      behaviorProfileById,
      effectiveBehavior,
    },
    localProject: memoryProject(),
  });
  for (const m of TEST_MEDIA) store.pool.add(m);
  store.session.loadDoc(parseTimeline(timeline));
  storeInternals(store).documentChanged();
  store.attachCanvas({});
  store.setProfile(options.profile ?? "premiere");
  // Targets follow the loaded document's first tracks, as after opening it.
  const doc = store.session.doc;
  const video = doc.tracksOf("video")[0]?.id ?? null;
  const audio = doc.tracksOf("audio")[0]?.id ?? null;
  context!.setTargetTracks({ video, audio });

  // The bin: every test media, labelled by its id unless given.
  for (const m of TEST_MEDIA) {
    world.resolver().entries.set(m.id, {
      record: {
        assetId: m.id,
        origin: { kind: "local-file", name: `${m.id}.mp4` },
        fingerprint: { v: 1, bytes: 1, headHash: "", tailHash: "" },
        asset: { media: m.info, ptsTable: m.ptsTable, rotation: 0 },
        label: options.labels?.[m.id] ?? `clip-${m.id}`,
      },
      availability: "ready",
      bytes: null,
    });
  }

  const source: SourceState = { assetId: null, doc: null, playhead: 0, playing: false, playRate: 0, marks: emptyMarks() };
  const clamp = (f: number) => Math.min(Math.max(0, (source.doc?.durationFrames() ?? 1) - 1), Math.max(0, Math.floor(f + 0.5)));
  const monitor: SourceMonitorContext = {
    assetId: () => source.assetId,
    doc: () => source.doc,
    playhead: () => source.playhead,
    playing: () => source.playing,
    playRate: () => source.playRate,
    marks: () => source.marks,
    setMarks: (m) => void (source.marks = m),
    scrubTo: (f) => void (source.playhead = clamp(f)),
    togglePlay: () => {
      source.playing = !source.playing;
      source.playRate = source.playing ? 1 : 0;
    },
    shuttle: (rate) => {
      source.playing = true;
      source.playRate = rate;
    },
    close: () => {
      source.assetId = null;
      source.doc = null;
      store.setFocusedPanel("timeline");
    },
  };
  (store as unknown as { source: SourceMonitorContext }).source = monitor;
  takeQueuedToasts();

  return {
    store,
    world,
    context: context!,
    source,
    openSource: (mediaId) => {
      source.assetId = mediaId;
      source.doc = sourceDoc(mediaId);
      source.playhead = 0;
      source.marks = emptyMarks();
      store.setFocusedPanel("source");
    },
    toasts: () => takeQueuedToasts().map((t) => `${t.type}: ${t.message}`),
    undoDepth: () => store.session.history.depth,
  };
}
