// A command context over a real edit session, with the store's rules for
// the playhead, zoom and the source monitor, for tests without the store.
import { emptyMarks, SequenceDoc, type Marks, type MediaPool, type Selection } from "../../model";
import { batchEdit, EditSession, type ClipboardPayload, type EditOp } from "../../ops";
import { parseTimeline } from "../../ops/testing/notation";
import { testPool, TEST_SETTINGS } from "../../ops/testing/media";
import { behaviorProfileById, effectiveBehavior, type SegmentMode } from "../behavior";
import type { CommandContext, FocusedPanel, TargetTracks, ToastType, Tool } from "../context";
import { makeDispatcher } from "../dispatcher";

export interface Toast {
  message: string;
  type: ToastType;
}

export interface SessionHarness {
  ctx: CommandContext;
  session: EditSession;
  pool: MediaPool;
  dispatch: (id: string) => void;
  toasts: Toast[];
  state: {
    playhead: number;
    playing: boolean;
    playRate: number;
    zoom: number;
    scrollFrame: number;
    viewportWidth: number;
    clipboard: ClipboardPayload | null;
    targets: TargetTracks;
    tool: Tool;
    snapping: boolean;
    segmentMode: SegmentMode;
    profileId: string;
    readOnly: boolean;
    focusedPanel: FocusedPanel;
    selectedBinId: string | null;
    editedMarker: string | null;
    matched: string | null;
    dispatched: number;
  };
  source: {
    assetId: string | null;
    doc: SequenceDoc | null;
    playhead: number;
    playing: boolean;
    playRate: number;
    marks: Marks;
  };
  /** Opens a pool media in the source monitor, as a one-clip document at the sequence's rate. */
  openSource: (mediaId: string) => void;
  select: (clipIds: string[], editPoints?: Selection["editPoints"], gap?: Selection["gap"]) => void;
  /** View-only mode, in the session as in the store. */
  setReadOnly: (on: boolean) => void;
}

export interface HarnessOptions {
  /** Bin labels of the assets; every pool media is labelled with its id unless given. */
  labels?: Record<string, string | null>;
  profile?: string;
  pool?: MediaPool;
}

export function sessionHarness(timeline: string | SequenceDoc, options: HarnessOptions = {}): SessionHarness {
  const pool = options.pool ?? testPool();
  const doc = typeof timeline === "string" ? parseTimeline(timeline) : timeline;
  const session = new EditSession(doc, pool);
  const toasts: Toast[] = [];
  const video = session.doc.tracksOf("video")[0]?.id ?? null;
  const audio = session.doc.tracksOf("audio")[0]?.id ?? null;
  const state: SessionHarness["state"] = {
    playhead: 0,
    playing: false,
    playRate: 0,
    zoom: 2,
    scrollFrame: 0,
    viewportWidth: 800,
    clipboard: null,
    targets: { video, audio },
    tool: "select",
    snapping: true,
    segmentMode: "off",
    profileId: options.profile ?? "premiere",
    readOnly: false,
    focusedPanel: "timeline",
    selectedBinId: null,
    editedMarker: null,
    matched: null,
    dispatched: 0,
  };
  const source: SessionHarness["source"] = {
    assetId: null,
    doc: null,
    playhead: 0,
    playing: false,
    playRate: 0,
    marks: emptyMarks(),
  };
  const labelOf = (id: string) => {
    if (options.labels && id in options.labels) return options.labels[id];
    return pool.has(id) ? id : null;
  };
  const clampFrame = (frame: number, length: number) =>
    Math.min(Math.max(0, length - 1), Math.max(0, Math.floor(frame + 0.5)));

  const ctx: CommandContext = {
    doc: () => session.doc,
    pool,
    labelOf,
    playhead: () => state.playhead,
    playing: () => state.playing,
    playRate: () => state.playRate,
    scrubTo: (frame) => {
      state.playhead = clampFrame(frame, session.doc.durationFrames());
    },
    togglePlay: () => {
      state.playing = !state.playing;
      state.playRate = state.playing ? 1 : 0;
    },
    shuttle: (rate) => {
      state.playing = rate !== 0;
      state.playRate = rate;
    },
    zoom: () => state.zoom,
    setZoom: (z) => {
      state.zoom = Math.min(30, Math.max(0.05, z));
    },
    viewportWidth: () => state.viewportWidth,
    setScrollFrame: (f) => {
      state.scrollFrame = Math.max(0, f);
    },
    fitIfOverflow: () => {
      const d = session.doc.durationFrames();
      if (d > state.viewportWidth / state.zoom) {
        state.zoom = Math.max(0.05, state.viewportWidth / (d * 1.05));
        state.scrollFrame = 0;
      }
    },
    selection: () => session.selection,
    setSelection: (s) => session.setSelection(s),
    marks: () => session.doc.marks,
    editMarker: (id) => {
      state.editedMarker = id;
    },
    clipboard: () => state.clipboard,
    setClipboard: (p) => {
      state.clipboard = p;
    },
    targetTracks: () => state.targets,
    setTargetTracks: (t) => {
      state.targets = t;
    },
    tool: () => state.tool,
    setTool: (t) => {
      state.tool = t;
    },
    snapping: () => state.snapping,
    setSnapping: (on) => {
      state.snapping = on;
    },
    segmentMode: () => state.segmentMode,
    setSegmentMode: (m) => {
      state.segmentMode = m;
    },
    behavior: () => effectiveBehavior(behaviorProfileById(state.profileId), state.segmentMode),
    runOps: (ops: EditOp[]) => session.applyEdit(batchEdit(pool, ops)),
    undo: () => void session.undo(),
    redo: () => void session.redo(),
    selectedBinId: () => state.selectedBinId,
    matchFrame: (id) => {
      state.matched = id;
    },
    focusedPanel: () => state.focusedPanel,
    setFocusedPanel: (p) => {
      state.focusedPanel = p;
    },
    source: {
      assetId: () => source.assetId,
      doc: () => source.doc,
      playhead: () => source.playhead,
      playing: () => source.playing,
      playRate: () => source.playRate,
      marks: () => source.marks,
      setMarks: (m) => {
        source.marks = m;
      },
      scrubTo: (f) => {
        source.playhead = clampFrame(f, source.doc?.durationFrames() ?? 1);
      },
      togglePlay: () => {
        source.playing = !source.playing;
        source.playRate = source.playing ? 1 : 0;
      },
      shuttle: (rate) => {
        source.playing = rate !== 0;
        source.playRate = rate;
      },
      close: () => {
        source.assetId = null;
        source.doc = null;
        state.focusedPanel = "timeline";
      },
    },
    notify: (message, type) => {
      toasts.push({ message, type });
    },
    onDispatched: () => {
      state.dispatched += 1;
    },
    readOnly: () => state.readOnly,
  };

  const openSource = (mediaId: string) => {
    const media = pool.require(mediaId);
    const frames = media.info.nbFrames ?? Math.round(media.info.durationSec * 24);
    source.assetId = mediaId;
    source.doc = new SequenceDoc({
      settings: TEST_SETTINGS,
      clips: [
        {
          id: "src",
          trackId: "V1",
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
      tracks: [{ id: "V1", kind: "video", index: 0, name: "V1", muted: false, solo: false, locked: false }],
    });
    source.playhead = 0;
    source.marks = emptyMarks();
    state.focusedPanel = "source";
  };

  const select = (clipIds: string[], editPoints: Selection["editPoints"] = [], gap?: Selection["gap"]) => {
    session.setSelection(gap ? { clipIds, editPoints, gap } : { clipIds, editPoints });
  };

  return {
    ctx,
    session,
    pool,
    dispatch: makeDispatcher(ctx),
    toasts,
    state,
    source,
    openSource,
    select,
    setReadOnly: (on) => {
      state.readOnly = on;
      session.setReadOnly(on);
    },
  };
}
