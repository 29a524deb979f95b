// The editor store: one per window. It owns the edit session over the open
// sequence and every observable value the views read, and wires the media,
// playback, gesture and command layers to them.
import { batch, createSignal, type Accessor } from "solid-js";
import {
  MediaPool,
  SequenceDoc,
  deliverableById,
  formatOf,
  type Clip,
  type EditPoint,
  type EditResult,
  type Marks,
  type Selection,
} from "../model";
import { behaviorProfileById, effectiveBehavior } from "../commands/behavior";
import { makeDispatcher } from "../commands/dispatcher";
import { EditSession, batchEdit, type ClipboardPayload, type EditOp } from "../ops";
import { accentOrDefault, DEFAULT_ACCENT } from "../model/accents";
import { emptyBinState, type BinState } from "../model/binState";
import type { TakeSlate } from "../model/binLabels";
import { showToast } from "../telemetry/toasts";
import { currentLabel } from "../platform/bridge";
import { MediaUnavailableError } from "../media/mediaUnavailable";
import { ClipReaders } from "./clipReaders";
import {
  DEFAULT_SEQUENCE_SETTINGS,
  INITIAL_VIEWPORT_WIDTH,
  INITIAL_ZOOM,
  PLAYER_ERROR_TOAST_MS,
  PLAY_WATCH_MS,
} from "./defaults";
import { defaultStoreServices } from "./defaultServices";
import { defaultLocalProjectStore } from "./localProject";
import { createExportMembers } from "./exports";
import { createMediaMembers } from "./mediaMembers";
import { createPersistence, type Persistence } from "./persistence";
import { createSequenceMembers, withActiveLength } from "./sequences";
import { createSourceMonitor } from "./sourceMonitor";
import type {
  AssetOrigin,
  AudioEngine,
  PcmCache,
  SourceManager,
  CommandContext,
  FocusedPanel,
  GestureDeps,
  MediaBytes,
  MonitorPlayer,
  ResolverEntry,
  SegmentMode,
  SourceCommandContext,
  TargetTracks,
  TimelinePrefs,
  Tool,
} from "./serviceTypes";
import { backupFolderKey } from "./persistence";
import { removeStorage, writeStorage } from "../storage/storage";
import type { NleStore, NleStoreOptions, SequenceSummary } from "./types";
import { clampPlayhead, clampZoom, fitOverflow, scrollToShow } from "./view";

/** What the store's later modules (imports, sequences) reach besides its members. */
export interface StoreInternals {
  persistence: Persistence;
  remoteUrls: Map<string, string>;
  clipReaders: ClipReaders;
  /** Runs the document-changed step. */
  documentChanged(changed?: readonly string[]): void;
  /** The bin follows the resolver's list. */
  syncBin(): void;
  setImporting(on: boolean): void;
  /** Resolves a media id without asking the user and answers its bytes. */
  open(mediaId: string): Promise<MediaBytes>;
  pcm: PcmCache;
  sources: SourceManager;
  sourceAudio: AudioEngine;
}

/** How often a waiting derived-media job looks whether playback has ended. */
const QUIET_POLL_MS = 200;

const internals = new WeakMap<NleStore, StoreInternals>();

export function storeInternals(store: NleStore): StoreInternals {
  const found = internals.get(store);
  if (!found) throw new Error("not an editor store");
  return found;
}

/** An observable clip record; it changes only when an edit touched that clip. */
export function clipReader(store: NleStore, clipId: string): Accessor<Clip | null> {
  return storeInternals(store).clipReaders.reader(clipId);
}

function firstTargets(doc: SequenceDoc): TargetTracks {
  return { video: doc.tracksOf("video")[0]?.id ?? null, audio: doc.tracksOf("audio")[0]?.id ?? null };
}

// While no source monitor is built into this window, the commands see one
// with nothing open.
const CLOSED_SOURCE: SourceCommandContext = {
  assetId: () => null,
  doc: () => null,
  playhead: () => 0,
  playing: () => false,
  playRate: () => 0,
  marks: () => ({ inFrame: null, outFrame: null }),
  setMarks: () => {},
  scrubTo: () => {},
  togglePlay: () => {},
  shuttle: () => {},
  close: () => {},
};

/** The service's media addresses by take or media id; a changed address is announced. */
class WatchedUrls extends Map<string, string> {
  constructor(private readonly changed: () => void) {
    super();
  }
  override set(key: string, value: string): this {
    if (this.get(key) === value) return this;
    super.set(key, value);
    this.changed?.();
    return this;
  }
}

export function useWrenlyNleStore(options: NleStoreOptions = {}): NleStore {
  const services = options.services ?? defaultStoreServices();
  const profileById = services.behaviorProfileById ?? behaviorProfileById;
  const behaviorOf = services.effectiveBehavior ?? effectiveBehavior;
  const dispatcherFor = services.makeDispatcher ?? makeDispatcher;
  const native = options.native ?? null;
  const localProject = options.localProject ?? defaultLocalProjectStore();

  // 1–2. Pool and session.
  const pool = new MediaPool();
  const session = new EditSession(new SequenceDoc({ settings: DEFAULT_SEQUENCE_SETTINGS }), pool);

  // 3–4. Remote URLs and the resolver. Pop-out windows read service media
  // through the addresses this window holds, so a change is observable.
  const [mediaUrlsVersion, setMediaUrlsVersion] = createSignal(0);
  const remoteUrls = new WatchedUrls(() => setMediaUrlsVersion((v) => v + 1));
  const getRemoteUrl = (origin: AssetOrigin): string | null => {
    const key = origin.kind === "take" ? origin.takeId : origin.kind === "project-media" ? origin.mediaId : null;
    return key === null ? null : (remoteUrls.get(key) ?? null);
  };
  const resolver = services.createResolver(getRemoteUrl, native ? (path) => native.openPath(path) : undefined);

  // 5. The opener every frame source, PCM load and derived job uses.
  const open = async (mediaId: string): Promise<MediaBytes> => {
    const entry = await resolver.resolve(mediaId, { interactive: false });
    if (!entry?.bytes) throw new MediaUnavailableError(mediaId, entry?.availability ?? "unknown");
    return entry.bytes;
  };

  const [previewDeliverableId, setPreviewDeliverableIdSignal] = createSignal<string | null>(null);
  const previewedDeliverable = () => deliverableById(session.doc, previewDeliverableId());

  // 6–8. Frame sources, sound, derived media.
  const sources = services.createSourceManager(
    { open },
    {
      previewLimit: () => {
        const f = formatOf(session.doc, previewedDeliverable());
        return { width: f.width, height: f.height };
      },
    },
  );
  const pcm = services.createPcmCache({ open, openTrack: (bytes) => services.openPcmTrack(bytes) });
  const programAudio = services.createAudioEngine(pcm);
  const sourceAudio = services.createAudioEngine(pcm);
  // Filmstrips and peaks wait while a monitor plays: they decode and read
  // through the shell what playback needs at that moment.
  const quiet = async () => {
    while (!disposed && (playing() || source.playing())) await new Promise((r) => setTimeout(r, QUIET_POLL_MS));
  };
  const derived = services.useDerivedStore({ open, quiet });

  // Observable values.
  const [docVersion, setDocVersion] = createSignal(session.docVersion);
  const [bin, setBin] = createSignal<ResolverEntry[]>([]);
  const [importing, setImporting] = createSignal(false);
  const [readOnly, setReadOnlySignal] = createSignal(false);
  const [playhead, setPlayhead] = createSignal(0);
  const [playing, setPlaying] = createSignal(false);
  const [playRate, setPlayRate] = createSignal(0);
  const [zoom, setZoomSignal] = createSignal(INITIAL_ZOOM);
  const [scrollFrame, setScrollFrameSignal] = createSignal(0);
  const [viewportWidth, setViewportWidthSignal] = createSignal(INITIAL_VIEWPORT_WIDTH);
  const [selection, setSelectionSignal] = createSignal<Selection>(session.selection);
  const [accent, setAccentSignal] = createSignal(DEFAULT_ACCENT);
  const [timelinePrefs, setTimelinePrefsSignal] = createSignal<TimelinePrefs>(services.defaultTimelinePrefs());
  const [editingMarkerId, setEditingMarkerId] = createSignal<string | null>(null);
  const [clipboard, setClipboard] = createSignal<ClipboardPayload | null>(null);
  const [targetTracks, setTargetTracks] = createSignal<TargetTracks>(firstTargets(session.doc));
  const [selectedBinId, setSelectedBinId] = createSignal<string | null>(null);
  const [binFolders, setBinFolders] = createSignal<BinState>(emptyBinState());
  const [tool, setToolSignal] = createSignal<Tool>("select");
  const [snapping, setSnapping] = createSignal(true);
  const [profile, setProfileSignal] = createSignal(profileById("premiere"));
  const [segmentMode, setSegmentModeSignal] = createSignal<SegmentMode>("off");
  const [gestureVersion, setGestureVersion] = createSignal(0);
  const [focusedPanel, setFocusedPanel] = createSignal<FocusedPanel>("timeline");
  const [sequences, setSequences] = createSignal<SequenceSummary[]>([]);
  const [backupFolderId, setBackupFolderIdSignal] = createSignal<string | null>(null);
  const [footageTables, setFootageTables] = createSignal({
    rank: new Map<string, number>(),
    slate: new Map<string, TakeSlate>(),
  });

  const marks: Accessor<Marks> = () => {
    docVersion();
    return { ...session.doc.marks };
  };
  const clipReaders = new ClipReaders(() => session.doc);
  const syncBin = () => setBin(resolver.list().slice());

  let programPlayer: MonitorPlayer | null = null;
  let playWatch: ReturnType<typeof setInterval> | null = null;
  let disposed = false;

  // 9. Persistence (the source monitor and export runner come with their modules).
  let store: NleStore;
  const eventTarget =
    typeof window !== "undefined" && typeof window.addEventListener === "function" ? window : null;
  const persistence = createPersistence({
    session,
    pool,
    resolver,
    derived,
    pcm,
    remoteUrls,
    localProject,
    playhead,
    targetTracks,
    setTargetTracks,
    binFolders,
    setBinFolders,
    syncBin,
    setSequences,
    refreshSequences: () => store.refreshSequences?.(),
    setBackupFolderId: setBackupFolderIdSignal,
    setFootageTables: (rank, slate) => setFootageTables({ rank, slate }),
    sourceAssetId: () => store.sourceAssetId?.() ?? null,
    rescueAsset: async (assetId) => {
      const entry = resolver.get(assetId);
      if (entry) await media.rescueUndecodable(entry);
    },
    restoreLoads: options.restoreLoads ?? { derived: true, sound: true },
    afterRestore: (frame) => {
      batch(() => {
        setDocVersion(session.docVersion);
        setSelectionSignal(session.selection);
        setPlayhead(frame);
      });
      clipReaders.updateAll();
      programPlayer?.invalidate();
      programPlayer?.seek(frame);
    },
    mediaReadable: () => {
      programPlayer?.invalidate();
      source.redraw();
    },
    eventTarget,
  });

  const fitIfOverflow = () => {
    const fit = fitOverflow(docLength(), viewportWidth(), zoom());
    if (!fit) return;
    batch(() => {
      setZoomSignal(fit.zoom);
      setScrollFrameSignal(fit.scrollFrame);
    });
  };

  const source = createSourceMonitor({
    resolver,
    pool,
    sources,
    audio: sourceAudio,
    createMonitorPlayer: (deps) => services.createMonitorPlayer(deps),
    scrubAudio: () => timelinePrefs().scrubAudio,
    setFocusedPanel: (panel) => void setFocusedPanel(() => panel),
    requestWaitingDerived: (id) => {
      const m = pool.get(id);
      if (!m) return;
      persistence.leaveWaiting(id);
      derived.request(id, m.info);
    },
  });

  const media = createMediaMembers({
    native,
    resolver,
    pool,
    derived,
    pcm,
    persistence,
    source,
    doc: () => session.doc,
    readOnly: () => session.readOnly,
    runOps: (ops) => store.runOps(ops),
    syncBin,
    setImporting: (on) => void setImporting(on),
    binFolders,
    setBinFolders: (state) => void setBinFolders(state),
    selectedBinId,
    selectBinAsset: (id) => store.selectBinAsset(id),
    isProjectTake: (id) => footageTables().rank.has(id),
    backupFolderId,
    fitIfOverflow,
    redrawProgram: () => programPlayer?.invalidate(),
    videoDecodeIssue: services.videoDecodeIssue ? (bytes) => services.videoDecodeIssue!(bytes) : undefined,
    rescues: () => !currentLabel().startsWith("panel-"),
  });

  function documentChanged(changed?: readonly string[]): void {
    batch(() => {
      setDocVersion(session.docVersion);
      setSelectionSignal(session.selection);
    });
    if (changed) clipReaders.updateChanged(changed);
    else clipReaders.updateAll();
    programPlayer?.invalidate();
    // The switcher and the bin tell the open sequence's length as it is now, not as last listed.
    setSequences((list) => withActiveLength(list, persistence.activeSequenceId(), session.doc.durationFrames()));
    persistence.scheduleAutosave();
    persistence.scheduleLocalSave();
    persistence.requestWaitingDerived();
  }

  const keepVisible = (frame: number) => {
    const next = scrollToShow(frame, scrollFrame(), viewportWidth(), zoom());
    if (next !== null) setScrollFrameSignal(next);
  };

  const startPlayWatch = () => {
    if (playWatch !== null) return;
    playWatch = setInterval(() => {
      if (playing() && programPlayer && !programPlayer.isPlaying()) {
        batch(() => {
          setPlaying(false);
          setPlayRate(0);
        });
      }
    }, PLAY_WATCH_MS);
  };

  // The selection setter of the commands and gestures: no filter of missing ids.
  const setSessionSelection = (sel: Selection) => {
    session.setSelection(sel);
    setSelectionSignal(session.selection);
  };

  const behavior = () => behaviorOf(profile(), segmentMode());
  const docLength = () => session.doc.durationFrames();
  const rotationOf = (mediaId: string) => resolver.get(mediaId)?.record.asset.rotation ?? 0;

  const sequenceMembers = createSequenceMembers({
    session,
    pool,
    resolver,
    derived,
    persistence,
    remoteUrls,
    sequences,
    setSequences,
    syncBin,
    setTargetTracks,
    scrubTo: (frame) => store.scrubTo(frame),
    documentChanged,
  });
  const exportMembers = createExportMembers({
    doc: () => session.doc,
    pool,
    pcm,
    native,
    sequenceName: () => {
      const id = persistence.activeSequenceId();
      return sequences().find((s) => s.id === id)?.name ?? null;
    },
    previewDeliverableId,
    playhead,
    rotationOf,
    createSourceManager: (deps, o) => services.createSourceManager(deps, o),
    open,
    renderers: services.exportRenderers,
  });

  store = {
    ...sequenceMembers,
    ...exportMembers,
    session,
    pool,
    resolver,
    docVersion,
    runOps(ops: EditOp[], opts: { coalesce?: boolean } = {}): EditResult {
      const result = session.applyEdit(batchEdit(pool, ops), { coalesce: opts.coalesce === true });
      if (result.ok) documentChanged(result.changed);
      return result;
    },
    undo() {
      if (session.undo()) documentChanged();
    },
    redo() {
      if (session.redo()) documentChanged();
    },
    activeDoc: () => store.gestures.previewDoc() ?? session.doc,
    readOnly,
    setReadOnly(on: boolean) {
      if (session.readOnly === on) return;
      session.setReadOnly(on);
      batch(() => {
        setReadOnlySignal(on);
        if (on) {
          setToolSignal("select");
          setSegmentModeSignal("off");
          setEditingMarkerId(null);
        }
      });
      if (on) {
        store.gestures.cancel();
        setGestureVersion((v) => v + 1);
      }
    },
    dispose() {
      // The root may unmount twice (hot reload); engines close only once.
      if (disposed) return;
      disposed = true;
      if (playWatch !== null) clearInterval(playWatch);
      playWatch = null;
      persistence.dispose();
      programPlayer?.dispose();
      programPlayer = null;
      source.dispose();
      programAudio.dispose();
      sourceAudio.dispose();
      sources.dispose();
      pcm.clear();
    },

    selection,
    applySelection(clipIds: string[], editPoints: EditPoint[] = []) {
      const doc = session.doc;
      setSessionSelection({ clipIds: clipIds.filter((id) => doc.clipById(id) !== null), editPoints });
    },
    marks,
    applyMarks(change) {
      const current = session.doc.marks;
      const inFrame = change.inFrame !== undefined ? change.inFrame : current.inFrame;
      const outFrame = change.outFrame !== undefined ? change.outFrame : current.outFrame;
      if (inFrame === current.inFrame && outFrame === current.outFrame) return;
      store.runOps([{ name: "set_marks", args: { inFrame, outFrame } }]);
    },
    focusedPanel,
    setFocusedPanel: (panel) => void setFocusedPanel(() => panel),
    editingMarkerId,
    setEditingMarker(id: string | null) {
      if (id === null) {
        setEditingMarkerId(null);
        return;
      }
      if (session.readOnly || !session.doc.markers.some((m) => m.id === id)) return;
      setEditingMarkerId(id);
    },
    clipboard,
    targetTracks,
    toggleTargetTrack(trackId: string) {
      const track = session.doc.trackById(trackId);
      if (!track) return;
      const current = targetTracks();
      const kind = track.kind;
      setTargetTracks({ ...current, [kind]: current[kind] === trackId ? null : trackId });
      persistence.scheduleLocalSave();
    },
    accent,
    setAccent: (value) => void setAccentSignal(accentOrDefault(value)),
    timelinePrefs,
    setTimelinePrefs: (prefs) => void setTimelinePrefsSignal({ ...prefs }),

    playhead,
    scrubTo(frame: number) {
      if (!Number.isFinite(frame)) return;
      const target = clampPlayhead(frame, docLength());
      setPlayhead(target);
      keepVisible(target);
      programPlayer?.seek(target);
      persistence.scheduleLocalSave();
    },
    playing,
    togglePlay() {
      const player = programPlayer;
      if (!player) return;
      if (player.isPlaying()) {
        player.pause();
        batch(() => {
          setPlaying(false);
          setPlayRate(0);
        });
        return;
      }
      if (playhead() >= docLength() - 1) store.scrubTo(0);
      player.play(1);
      batch(() => {
        setPlaying(true);
        setPlayRate(1);
      });
      startPlayWatch();
    },
    shuttle(rate: number) {
      const player = programPlayer;
      if (!player) return;
      player.play(rate);
      batch(() => {
        setPlaying(true);
        setPlayRate(rate);
      });
      startPlayWatch();
    },
    zoom,
    setZoom: (value) => void setZoomSignal(clampZoom(value)),
    scrollFrame,
    setScrollFrame: (frame) => void setScrollFrameSignal(Math.max(0, Number.isFinite(frame) ? frame : 0)),
    setViewportWidth: (pixels) => void setViewportWidthSignal(pixels),
    attachCanvas(canvas: unknown) {
      programPlayer?.dispose();
      programPlayer = services.createMonitorPlayer({
        canvas,
        sources,
        getDoc: () => session.doc,
        getPool: () => pool,
        rotationOf,
        getDeliverable: previewedDeliverable,
        // One update for the playhead and the scroll that follows it, so a played frame wakes each view once.
        onFrame: (frame) =>
          batch(() => {
            setPlayhead(frame);
            keepVisible(frame);
          }),
        onError: (message) => showToast(message, "error", { duration: PLAYER_ERROR_TOAST_MS }),
        audio: {
          start: (doc, p, frame) => programAudio.start(doc, p, frame),
          stop: () => programAudio.stop(),
          scrub: (doc, p, frame) => programAudio.scrub(doc, p, frame),
          stopScrub: () => programAudio.stopScrub(),
        },
        scrubAudio: () => timelinePrefs().scrubAudio,
      });
      programPlayer.seek(playhead());
    },

    tool,
    setTool(next: Tool) {
      if (session.readOnly && next !== "select") return;
      setToolSignal(next);
    },
    snapping,
    setSnapping: (on) => void setSnapping(on),
    profile,
    setProfile(id: string) {
      const next = profileById(id);
      batch(() => {
        setProfileSignal(next);
        setSnapping(next.behavior.snappingDefault);
        setSegmentModeSignal("off");
      });
    },
    segmentMode,
    setSegmentMode(mode: SegmentMode) {
      if (session.readOnly && mode !== "off") return;
      setSegmentModeSignal(mode);
    },
    // Filled below, once the store exists.
    dispatch: () => {},
    gestures: undefined as unknown as NleStore["gestures"],
    gestureVersion,
    bumpGesture: () => void setGestureVersion((v) => v + 1),
    derived,

    bin,
    mediaUrls: () => {
      mediaUrlsVersion();
      return Object.fromEntries(remoteUrls);
    },
    adoptMediaUrls(urls) {
      for (const [id, url] of Object.entries(urls)) if (typeof url === "string" && url !== "") remoteUrls.set(id, url);
    },
    importing,
    hasNativePlatform: native !== null,
    native,
    selectedBinId,
    selectBinAsset: (id) => void setSelectedBinId(id),
    binFolders,
    updateBinFolders(state: BinState) {
      setBinFolders(state);
      persistence.scheduleLocalSave();
      persistence.scheduleBinSave();
    },
    footageRank: (takeId) => footageTables().rank.get(takeId),
    footageSlate: (takeId) => footageTables().slate.get(takeId),
    backupFolderId,
    setBackupFolderId(id: string | null) {
      setBackupFolderIdSignal(id);
      const bound = persistence.binding();
      if (!bound) return;
      if (id) writeStorage(backupFolderKey(bound.projectId), id);
      else removeStorage(backupFolderKey(bound.projectId));
    },

    sequences,
    activeSequenceId: persistence.activeSequenceId,
    deliverables: () => session.doc.deliverables,
    previewDeliverableId,
    setPreviewDeliverableId(id: string | null) {
      setPreviewDeliverableIdSignal(id);
      programPlayer?.invalidate();
    },
    previewFormat: () => formatOf(session.doc, previewedDeliverable()),

    restoreLocalProject: () => persistence.restoreLocalProject(),
    saveLocalNow: () => persistence.saveLocalNow(),
    bindPersistence: (o) => persistence.bindPersistence(o),
    unbindPersistence: () => persistence.unbindPersistence(),
    saveStatus: persistence.saveStatus,
    saveNow: () => persistence.saveNow(),
    settleSaves: () => persistence.settleSaves(),
    refreshMediaUrls: () => persistence.refreshMediaUrls(),
    refreshProjectFootage: (o) => persistence.refreshProjectFootage(o),

    ...media,
    source,
    sourceAssetId: source.assetId,
  };

  // 10. The dispatcher and the gestures, over the finished store. Members are
  // reached through the object so that a replaced member takes effect here too.
  const context: CommandContext = {
    doc: () => session.doc,
    pool,
    labelOf: (mediaId) => resolver.get(mediaId)?.record.label ?? null,
    playhead,
    playing,
    playRate,
    scrubTo: (frame) => store.scrubTo(frame),
    togglePlay: () => store.togglePlay(),
    shuttle: (rate) => store.shuttle(rate),
    zoom,
    setZoom: (value) => store.setZoom(value),
    viewportWidth,
    setScrollFrame: (frame) => store.setScrollFrame(frame),
    fitIfOverflow,
    selection,
    setSelection: setSessionSelection,
    marks,
    editMarker: (id) => store.setEditingMarker(id),
    clipboard,
    setClipboard: (payload) => void setClipboard(() => payload),
    targetTracks,
    setTargetTracks: (targets) => void setTargetTracks({ ...targets }),
    tool,
    setTool: (next) => void setToolSignal(next),
    snapping,
    setSnapping: (on) => store.setSnapping(on),
    runOps: (ops) => store.runOps(ops),
    undo: () => store.undo(),
    redo: () => store.redo(),
    selectedBinId,
    matchFrame: (clipId) => store.matchClipToSource(clipId),
    focusedPanel,
    setFocusedPanel: (panel) => store.setFocusedPanel(panel),
    get source(): SourceCommandContext {
      return store.source ?? CLOSED_SOURCE;
    },
    behavior,
    segmentMode,
    setSegmentMode: (mode) => void setSegmentModeSignal(mode),
    notify: (message, type) => showToast(message, type),
    onDispatched: () => persistence.scheduleLocalSave(),
    readOnly: () => session.readOnly,
  };
  store.dispatch = dispatcherFor(context);

  const gestureDeps: GestureDeps = {
    doc: () => session.doc,
    pool,
    viewport: () => ({ zoom: zoom(), scrollFrame: scrollFrame(), width: viewportWidth() }),
    tool,
    snapping,
    trackHeights: () => timelinePrefs().trackHeights,
    behavior,
    playhead,
    selection,
    setSelection: setSessionSelection,
    runOps: (ops) => {
      const result = store.runOps(ops);
      if (!result.ok) showToast(result.message, "error");
      return result;
    },
    scrubTo: (frame) => store.scrubTo(frame),
    readOnly: () => session.readOnly,
  };
  store.gestures = services.createGestures(gestureDeps);

  internals.set(store, {
    persistence,
    remoteUrls,
    clipReaders,
    documentChanged,
    syncBin,
    setImporting: (on) => void setImporting(on),
    open,
    pcm,
    sources,
    sourceAudio,
  });
  return store;
}

