import { afterEach, describe, expect, it, vi } from "vitest";
import { createRoot } from "solid-js";
import { READ_ONLY_MESSAGE } from "../../ops";
import { makeDispatcher } from "../../commands/dispatcher";
import { TEST_MEDIA } from "../../ops/testing/media";
import type { AssetRecord } from "../../store/ports";
import { makeStore } from "../../store/testing/storeFixture";
import { storeInternals } from "../../store";
import type { EventMessage } from "../../platform/events";
import { createPanelHub, type HubOptions, type HubPlatform } from "./hub";
import { probingResolver } from "../../store/testing/fakes";
import { connectPanelWindow, snapshotProject } from "./panelWindow";
import { applySourceMarks, isTrustedSender, panelWindowLabel, type PopoutPanel } from "./protocol";

type Handler = (m: EventMessage<unknown>) => void;
interface Sent {
  from: string;
  to: string;
  event: string;
  payload: unknown;
}

// The framework's bus between windows, in memory: delivery is asynchronous and
// every message carries its sender's label.
function memoryBus() {
  const handlers = new Map<string, Map<string, Set<Handler>>>();
  const log: Sent[] = [];
  const platform = (label: string) => ({
    async listen<T>(event: string, handler: (m: EventMessage<T>) => void) {
      const byEvent = handlers.get(label) ?? new Map<string, Set<Handler>>();
      handlers.set(label, byEvent);
      const set = byEvent.get(event) ?? new Set<Handler>();
      byEvent.set(event, set);
      set.add(handler as Handler);
      return () => void set.delete(handler as Handler);
    },
    async emitTo(to: string, event: string, payload: unknown) {
      log.push({ from: label, to, event, payload });
      const copy = JSON.parse(JSON.stringify(payload ?? null)) as unknown;
      queueMicrotask(() => {
        for (const h of [...(handlers.get(to)?.get(event) ?? [])]) h({ event, payload: copy, source: label });
      });
    },
  });
  return { platform, log };
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((r) => setTimeout(r, 0));
};

type StoreServicesOverride = NonNullable<Parameters<typeof makeStore>[0]>["services"];

function setup(timeline = "V1: A0-100 B100-200; A1: a0-100", mainServices?: StoreServicesOverride, hubOptions?: HubOptions) {
  const bus = memoryBus();
  const toasts: string[] = [];
  const opened: {
    label: string;
    options: unknown;
    events: { destroyed(): void; failed(e: string): void };
    handle: Record<string, ReturnType<typeof vi.fn>>;
  }[] = [];
  const disposers: (() => void)[] = [];
  const unloads: (() => void)[] = [];
  const main = createRoot((dispose) => {
    disposers.push(dispose);
    const m = makeStore({ timeline, services: mainServices });
    const platform: HubPlatform = {
      ...bus.platform("main"),
      openWindow(label, options, events) {
        const handle = { setFocus: vi.fn(async () => {}), close: vi.fn(async () => {}), setTitle: vi.fn(async () => {}) };
        opened.push({ label, options, events, handle });
        return handle;
      },
      toast: (message) => void toasts.push(message),
      onUnload: (handler) => void unloads.push(handler),
    };
    return { ...m, hub: createPanelHub(m.store, platform, hubOptions) };
  });
  const closed: string[] = [];
  async function open(panel: PopoutPanel, services?: StoreServicesOverride) {
    main.hub.popout(panel, () => closed.push(panel));
    const win = createRoot((dispose) => {
      disposers.push(dispose);
      const project = snapshotProject();
      const p = makeStore({ localProject: project, services });
      return { ...p, link: connectPanelWindow(p.store, panel, project, bus.platform(panelWindowLabel(panel))) };
    });
    await win.link.ready;
    await settle();
    return win;
  }
  const sent = (event: string, to?: string) => bus.log.filter((s) => s.event === event && (to === undefined || s.to === to));
  return {
    bus,
    main,
    open,
    opened,
    closed,
    toasts,
    sent,
    unload: () => unloads.forEach((u) => u()),
    dispose: () => disposers.forEach((d) => d()),
  };
}

let current: ReturnType<typeof setup> | null = null;
const world = (timeline?: string, mainServices?: StoreServicesOverride, hubOptions?: HubOptions) =>
  (current = setup(timeline, mainServices, hubOptions));
afterEach(() => {
  current?.dispose();
  current = null;
  vi.useRealTimers();
});

describe("popout", () => {
  it("opens one window per panel, focuses it the second time and docks it when it closes", async () => {
    const w = world();
    await w.open("bin");
    w.main.hub.popout("bin", () => w.closed.push("second"));
    expect(w.opened).toHaveLength(1);
    expect(w.opened[0].label).toBe("panel-bin");
    expect(w.opened[0].options).toEqual({ url: "index.html?panel=bin", title: "Splicewright — Bin", width: 380, height: 640 });
    expect(w.opened[0].handle.setFocus).toHaveBeenCalledTimes(1);

    w.opened[0].events.destroyed();
    w.opened[0].events.destroyed();
    expect(w.closed).toEqual(["bin"]);
    w.main.hub.popout("bin", () => undefined);
    expect(w.opened).toHaveLength(2);
  });

  it("closes its windows with the main page without docking their panels, so they come back floating", async () => {
    const w = world();
    await w.open("color");
    w.unload();
    expect(w.opened[0].handle.close).toHaveBeenCalledTimes(1);
    // The window manager then reports the window gone while the page is still there.
    w.opened[0].events.destroyed();
    expect(w.closed).toEqual([]);
  });

  it("reports a window that cannot be created and docks the panel", () => {
    const w = world();
    w.main.hub.popout("timeline", () => w.closed.push("timeline"));
    expect(w.opened[0].options).toMatchObject({ title: "Splicewright — Timeline", width: 1100, height: 420 });
    w.opened[0].events.failed("no display");
    expect(w.toasts).toEqual(["Could not open the timeline window: no display"]);
    expect(w.closed).toEqual(["timeline"]);
  });
});

describe("edits from a panel window", () => {
  it("reach the main window, whose undo the panel then follows", async () => {
    const w = world();
    const tl = await w.open("timeline");
    expect(tl.store.session.doc.tracks.length).toBe(w.main.store.session.doc.tracks.length);
    expect(tl.store.runOps([{ name: "set_marks", args: { inFrame: 10, outFrame: 20 } }]).ok).toBe(true);
    await settle();
    expect(w.main.store.marks()).toEqual({ inFrame: 10, outFrame: 20 });
    expect(tl.store.marks()).toEqual({ inFrame: 10, outFrame: 20 });

    w.main.store.undo();
    await settle();
    expect(tl.store.marks()).toEqual({ inFrame: null, outFrame: null });
  });

  it("a batch the main window refuses leaves both windows unchanged, with one toast", async () => {
    const w = world();
    const tl = await w.open("timeline");
    w.main.store.setReadOnly(true);
    tl.store.runOps([{ name: "set_marks", args: { inFrame: 5, outFrame: 9 } }]);
    await settle();
    expect(w.toasts).toEqual([READ_ONLY_MESSAGE]);
    expect(w.main.store.marks()).toEqual({ inFrame: null, outFrame: null });
    expect(tl.store.marks()).toEqual({ inFrame: null, outFrame: null });
  });

  it("a batch that cannot apply is reported as failed and not sent", async () => {
    const w = world();
    const tl = await w.open("timeline");
    const result = tl.store.runOps([{ name: "blade", args: { frame: 50, trackIds: ["nope"] } }]);
    await settle();
    expect(result.ok).toBe(false);
    expect(w.sent("panel:ops")).toHaveLength(0);
  });

  it("ignores edits and actions from windows of any other label", async () => {
    const w = world();
    await w.open("timeline");
    const intruder = w.bus.platform("assistant-popup");
    await intruder.emitTo("main", "panel:ops", { ops: [{ name: "set_marks", args: { inFrame: 1, outFrame: 2 } }] });
    await intruder.emitTo("main", "panel:action", { action: "bin-remove", assetIds: w.main.store.bin().map((e) => e.record.assetId) });
    await settle();
    expect(w.main.store.marks()).toEqual({ inFrame: null, outFrame: null });
    expect(w.toasts).toEqual([]);
  });

  it.each([
    ["main", true],
    ["panel-bin", true],
    ["panel-timeline", true],
    ["panel-", false],
    ["panel-assistant", false],
    ["mainx", false],
    [undefined, false],
  ])("sender %s trusted: %s", (label, trusted) => expect(isTrustedSender(label)).toBe(trusted));
});

describe("play keys", () => {
  it("play in the program window unless the source monitor has the focus", async () => {
    const w = world();
    const program = await w.open("program");
    w.main.store.setFocusedPanel("timeline");
    w.main.store.dispatch("timeline:play-pause");
    await settle();
    expect(program.world.dispatched).toEqual(["timeline:play-pause"]);
    expect(w.main.world.dispatched).toEqual([]);

    w.main.store.setFocusedPanel("source");
    w.main.store.dispatch("timeline:play-pause");
    expect(w.main.world.dispatched).toEqual(["timeline:play-pause"]);
  });

  it("from the timeline window go to the program window when open, else play in the main window", async () => {
    const w = world();
    const tl = await w.open("timeline");
    tl.link.run("timeline:play-forward");
    await settle();
    expect(w.main.world.dispatched).toEqual(["timeline:play-forward"]);
    expect(tl.world.dispatched).toEqual([]);

    const program = await w.open("program");
    tl.link.run("timeline:play-forward");
    await settle();
    expect(program.world.dispatched).toEqual(["timeline:play-forward"]);
    expect(w.main.world.dispatched).toEqual(["timeline:play-forward"]);
    expect(w.main.store.focusedPanel()).toBe("timeline");
  });
});

describe("echo rules", () => {
  it("a selection made in the timeline window reaches main and other panels, not itself again", async () => {
    const w = world();
    const tl = await w.open("timeline");
    const color = await w.open("color");
    tl.store.applySelection(["A"]);
    await settle();
    expect(w.main.store.selection().clipIds).toEqual(["A"]);
    expect(color.store.selection().clipIds).toEqual(["A"]);
    const toTimeline = w.sent("panel:selection", "panel-timeline").at(-1)?.payload as { origin: string };
    expect(toTimeline.origin).toBe("panel-timeline");
    expect(w.sent("panel:action").filter((s) => (s.payload as { action: string }).action === "apply-selection")).toHaveLength(1);
  });

  it("an edit in the main window keeps the selection in both windows", async () => {
    const w = world();
    const tl = await w.open("timeline");
    w.main.store.applySelection(["A"]);
    await settle();
    w.main.store.runOps([{ name: "set_marks", args: { inFrame: 1, outFrame: 5 } }]);
    await settle();
    expect(tl.store.marks()).toEqual({ inFrame: 1, outFrame: 5 });
    expect(tl.store.selection().clipIds).toEqual(["A"]);
    expect(w.main.store.selection().clipIds).toEqual(["A"]);
    expect(w.sent("panel:action")).toEqual([]);
  });

  it("a playhead moved in the program window moves main without a seek back, at most once per 80 ms", async () => {
    const w = world();
    const program = await w.open("program");
    vi.useFakeTimers();
    const seeks = w.sent("panel:seek").length;
    program.store.scrubTo(30);
    program.store.scrubTo(40);
    await vi.advanceTimersByTimeAsync(79);
    expect(w.sent("panel:playhead")).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(w.sent("panel:playhead").map((s) => s.payload)).toEqual([{ panel: "program", frame: 40 }]);
    expect(w.main.store.playhead()).toBe(40);
    expect(w.sent("panel:seek")).toHaveLength(seeks);

    w.main.store.scrubTo(12);
    await vi.advanceTimersByTimeAsync(200);
    expect(program.store.playhead()).toBe(12);
    expect(w.sent("panel:playhead")).toHaveLength(1);
  });
});

const record = (assetId: string): AssetRecord => ({
  assetId,
  origin: { kind: "native-path", path: `/media/${assetId}.mp4` },
  fingerprint: { v: 1, bytes: 1, headHash: "0", tailHash: "0" },
  asset: { media: TEST_MEDIA.find((m) => m.id === assetId)!.info, ptsTable: null, rotation: 0 },
  label: `${assetId}.mp4`,
});

describe("the source window", () => {
  it("follows the main monitor, marks the same asset there and sends its edit commands to main", async () => {
    const w = world();
    for (const id of ["m", "v"]) w.main.world.resolver().registerRemote(record(id));
    w.main.store.source.open("m");
    w.main.store.source.applyMarks({ inFrame: 4, outFrame: null });
    // The window runs the real mark commands on its own monitor.
    const src = await w.open("source", { makeDispatcher });
    expect([src.store.source.assetId(), src.store.source.marks(), src.store.source.playhead()]).toEqual([
      "m",
      { inFrame: 4, outFrame: null },
      4,
    ]);

    src.store.source.scrubTo(30);
    src.link.run("timeline:mark-out");
    await settle();
    expect(w.main.store.source.marks()).toEqual({ inFrame: 4, outFrame: 30 });
    expect(w.main.store.marks()).toEqual({ inFrame: null, outFrame: null });

    src.link.run("timeline:insert-edit");
    await settle();
    expect(w.main.world.dispatched).toEqual(["timeline:insert-edit"]);
    expect(w.sent("panel:command").map((s) => s.payload)).toEqual([{ panel: "source", command: "timeline:insert-edit" }]);

    // The main monitor moved on to another clip: a late mark about the first is not applied.
    w.main.store.source.open("v");
    await w.bus
      .platform("panel-source")
      .emitTo("main", "panel:action", { action: "source-marks", assetId: "m", marks: { inFrame: 1, outFrame: 2 } });
    await settle();
    expect([src.store.source.assetId(), w.main.store.source.marks()]).toEqual(["v", { inFrame: null, outFrame: null }]);

    w.main.store.source.close();
    await settle();
    expect(src.store.source.assetId()).toBeNull();
  });
});

describe("source marks", () => {
  it.each([
    ["the same asset", "x", "x", true],
    ["another asset", "x", "y", false],
    ["no asset", null, "x", false],
  ])("apply to a monitor showing %s", (_name, shown, sent, applied) => {
    const applyMarks = vi.fn();
    const monitor = { assetId: () => shown, applyMarks };
    const marks = { inFrame: 3, outFrame: 8 };
    expect(applySourceMarks(monitor, { assetId: sent as string, marks })).toBe(applied);
    expect(applyMarks).toHaveBeenCalledTimes(applied ? 1 : 0);
  });
});

describe("the timeline window's title", () => {
  it("follows the active sequence's name, and a refused retitle is ignored", async () => {
    const { createSignal } = await import("solid-js");
    const bus = memoryBus();
    const titles: string[] = [];
    const [sequences, setSequences] = createSignal([{ id: "s1", name: "Cut 1" }]);
    const [active, setActive] = createSignal<string | null>("s1");
    let open: { url: string; title: string } | null = null;
    const dispose = createRoot((d) => {
      const { store } = makeStore();
      const hubStore = { ...store, sequences, activeSequenceId: active } as unknown as Parameters<typeof createPanelHub>[0];
      const hub = createPanelHub(hubStore, {
        ...bus.platform("main"),
        openWindow: (_label, options) => {
          open = options;
          return {
            setFocus: async () => {},
            close: async () => {},
            setTitle: async (t: string) => {
              titles.push(t);
              if (t.includes("Refused")) throw new Error("no");
            },
          };
        },
        toast: () => undefined,
        onUnload: () => undefined,
      });
      hub.popout("timeline", () => undefined);
      return d;
    });
    expect(open!.title).toBe("Splicewright — Timeline — Cut 1");
    setSequences([{ id: "s1", name: "Refused" }]);
    setSequences([{ id: "s1", name: "Cut 2" }]);
    await settle();
    setActive(null);
    expect(titles.slice(-3)).toEqual(["Splicewright — Timeline — Refused", "Splicewright — Timeline — Cut 2", "Splicewright — Timeline"]);
    dispose();
  });
});

describe("the bin window", () => {
  const probe = probingResolver(async () => ({
    media: { ...TEST_MEDIA[0].info },
    ptsTable: null,
    rotation: 0,
    pixelAspect: { num: 1, den: 1 },
    startTimecode: null,
    videoTrackCount: 1,
    audioTrackCount: 0,
  }));
  const labels = (store: { bin(): { record: AssetRecord }[] }) =>
    store.bin().map((e) => `${e.record.label}${e.record.labelColor ? ":" + e.record.labelColor : ""}`);

  it("lists what the main window imports, renames, labels and removes, with no other edit between", async () => {
    const w = world(undefined, { createResolver: probe });
    const bin = await w.open("bin");
    expect(labels(bin.store)).toEqual([]);
    const docVersion = w.main.store.docVersion();
    await w.main.store.importFiles([new File([new Uint8Array([1, 2, 3])], "Harbour.mp4"), new File([new Uint8Array([4, 5])], "Pier.mp4")]);
    await settle();
    // The document did not change: the bin's list alone brought the state.
    expect(w.main.store.docVersion()).toBe(docVersion);
    expect(labels(bin.store)).toEqual(["Harbour.mp4", "Pier.mp4"]);
    const [harbour, pier] = w.main.store.bin().map((e) => e.record.assetId);

    w.main.store.renameBinAsset(harbour, "Harbour wide");
    w.main.store.setBinLabelColor([pier], "red");
    await settle();
    expect(labels(bin.store)).toEqual(["Harbour wide", "Pier.mp4:red"]);

    w.main.store.removeBinAssets([harbour]);
    await settle();
    expect(labels(bin.store)).toEqual(["Pier.mp4:red"]);
    expect(w.main.store.docVersion()).toBe(docVersion);
  });

  it("hands files dropped on it and reconnects to the main window, and keeps no copy of its own", async () => {
    const imported: string[][] = [];
    const w = world(undefined, undefined, { importDropped: (paths) => void imported.push(paths) });
    const reconnects: string[] = [];
    w.main.store.reconnectAsset = async (id) => void reconnects.push(id);
    const bin = await w.open("bin");
    const ownImports = vi.spyOn(bin.world.resolver(), "importLocal");

    // The page's drop brings files without paths; the window's native drop brings the paths.
    await bin.store.importFiles([new File([new Uint8Array([1])], "a.mov")]);
    const drop = w.bus.platform("shell");
    await drop.emitTo("panel-bin", "drag-drop://drop", { paths: ["/m/a.MOV", "/m/notes.txt", "/m/c.webm"], position: { x: 10, y: 10 } });
    await drop.emitTo("panel-bin", "drag-drop://drop", { paths: ["/m/notes.txt"], position: { x: 10, y: 10 } });
    await bin.store.reconnectAsset("m");
    await settle();
    expect(ownImports).not.toHaveBeenCalled();
    expect(imported).toEqual([["/m/a.MOV", "/m/c.webm"]]);
    expect(reconnects).toEqual(["m"]);
    expect(w.sent("panel:action").map((s) => (s.payload as { action: string }).action)).toEqual([
      "import-paths",
      "import-paths",
      "bin-reconnect",
    ]);
  });

  it("the main window imports only footage paths a panel names", async () => {
    const imported: string[][] = [];
    const w = world(undefined, undefined, { importDropped: (paths) => void imported.push(paths) });
    await w.open("bin");
    const from = w.bus.platform("panel-bin");
    for (const paths of [["/m/x.mp4", 7, "/m/y.txt"], "not a list", []])
      await from.emitTo("main", "panel:action", { action: "import-paths", paths });
    await settle();
    expect(imported).toEqual([["/m/x.mp4"]]);
  });
});

describe("service media in a panel window", () => {
  const take = (id: string): AssetRecord => ({
    assetId: id,
    origin: { kind: "take", takeId: id },
    fingerprint: { v: 1, bytes: 0, headHash: "", tailHash: "" },
    asset: { media: TEST_MEDIA[0].info, ptsTable: null, rotation: 0 },
    label: id,
  });

  it("resolves through the main window's addresses, and follows when one is refreshed", async () => {
    const w = world();
    storeInternals(w.main.store).remoteUrls.set("take1", "https://storage.example/t1?sig=a");
    w.main.world.resolver().registerRemote(take("take1"));
    const program = await w.open("program");
    const lookup = program.world.resolver().getRemoteUrl;
    expect(lookup({ kind: "take", takeId: "take1" })).toBe("https://storage.example/t1?sig=a");
    expect(lookup({ kind: "project-media", mediaId: "pm9" })).toBeNull();

    const states = w.sent("panel:state").length;
    storeInternals(w.main.store).remoteUrls.set("take1", "https://storage.example/t1?sig=a");
    await settle();
    expect(w.sent("panel:state")).toHaveLength(states);
    storeInternals(w.main.store).remoteUrls.set("take1", "https://storage.example/t1?sig=b");
    storeInternals(w.main.store).remoteUrls.set("pm9", "https://storage.example/pm9?sig=c");
    await settle();
    expect(w.sent("panel:state").length).toBeGreaterThan(states);
    expect(lookup({ kind: "take", takeId: "take1" })).toBe("https://storage.example/t1?sig=b");
    expect(lookup({ kind: "project-media", mediaId: "pm9" })).toBe("https://storage.example/pm9?sig=c");
  });
});
