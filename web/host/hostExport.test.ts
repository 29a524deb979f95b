import { describe, expect, it, vi } from "vitest";
import { makeStore } from "../store/testing/storeFixture";
import type { AssetRecord } from "../store/ports";
import { EXPORT_FAILED_TOAST_MS, hostExportMovie, type HostExportDeps } from "./hostExport";

function setup(timeline: string, origins: Record<string, AssetRecord["origin"]>, overrides: Partial<HostExportDeps> = {}) {
  const { store } = makeStore({ timeline });
  // The notation registers every test medium; keep only what the clips use.
  const doc = store.session.doc;
  const used = new Set(doc.clips.map((c) => c.mediaId));
  for (const id of [...doc.mediaRefs.keys()]) if (!used.has(id)) doc.mediaRefs.delete(id);
  for (const [assetId, origin] of Object.entries(origins)) {
    store.resolver.registerRemote({ assetId, origin, label: assetId } as AssetRecord);
  }
  const events: unknown[][] = [];
  const deps: HostExportDeps = {
    doc: () => store.session.doc,
    pool: store.pool,
    resolver: store.resolver,
    exportInPage: vi.fn(async () => void events.push(["in-page"])),
    saveDialog: vi.fn(async (o) => (events.push(["dialog", o]), "/out/cut.mp4")),
    buildRenderPlan: vi.fn(() => ({ v: 1 })),
    runSidecarRender: vi.fn(async (plan, map, out) => void events.push(["render", plan, map, out])),
    withFlight: vi.fn(async (op, meta, fn) => (events.push(["flight", op, meta]), fn())),
    diagLog: vi.fn((...a) => void events.push(["log", ...a])),
    report: vi.fn((_e, op, meta) => void events.push(["report", op, meta])),
    toast: vi.fn((...a) => void events.push(["toast", ...a])),
    setBusy: vi.fn((b) => void events.push(["busy", b])),
    ...overrides,
  };
  return { deps, events, store };
}

const native = (path: string) => ({ kind: "native-path" as const, path });

describe("hostExportMovie", () => {
  it("does nothing for a sequence without frames", async () => {
    const { deps, events } = setup("V1:", {});
    await hostExportMovie(deps);
    expect(events).toEqual([]);
  });

  it("renders the master through the shell when every media file is local, with busy around the render", async () => {
    const { deps, events } = setup("V1: A0-48#m B48-96#s", { m: native("/m/a.mp4"), s: native("/m/b b.mov") });
    await hostExportMovie(deps);
    expect(deps.buildRenderPlan).toHaveBeenCalledWith(expect.anything(), deps.pool, { fit: "letterbox" });
    expect(events).toEqual([
      ["dialog", { title: "Export MP4", defaultPath: "sequence.mp4", filters: [{ name: "MP4", extensions: ["mp4"] }] }],
      ["busy", true],
      ["flight", "wrenly.export.movie", { frames: 96, media: 2, engine: "sidecar", output: "cut.mp4" }],
      ["render", { v: 1 }, { m: "/m/a.mp4", s: "/m/b b.mov" }, "/out/cut.mp4"],
      ["toast", "Exported /out/cut.mp4", "success"],
      ["busy", false],
    ]);
  });

  it("exports in the page when one media item is not a native file, and never opens the dialog", async () => {
    const { deps, events } = setup("V1: A0-48#m B48-96#s", { m: native("/m/a.mp4"), s: { kind: "local-handle", name: "b.mp4" } });
    await hostExportMovie(deps);
    expect(events).toEqual([["flight", "wrenly.export.movie", { frames: 96, media: 2, engine: "webcodecs" }], ["in-page"]]);
  });

  // Media the sequence registers but no clip uses still decide the engine and count.
  it.each<{ name: string; origins: Record<string, AssetRecord["origin"]>; engine: string; map?: Record<string, string> }>([
    {
      name: "an unused native file is mapped and counted",
      origins: { m: native("/m/a.mp4"), u: native("/m/unused.mov") },
      engine: "sidecar",
      map: { m: "/m/a.mp4", u: "/m/unused.mov" },
    },
    {
      name: "an unused browser file forces the page's export",
      origins: { m: native("/m/a.mp4"), u: { kind: "local-handle" as const, name: "u.mp4" } },
      engine: "webcodecs",
    },
    {
      name: "an unused reference the resolver does not know forces the page's export",
      origins: { m: native("/m/a.mp4") },
      engine: "webcodecs",
    },
  ])("$name", async ({ origins, engine, map }) => {
    const { deps, events, store } = setup("V1: A0-48#m", origins);
    store.session.doc.mediaRefs.set("u", { kind: "local", id: "u" });
    await hostExportMovie(deps);
    const flight = events.find((e) => e[0] === "flight");
    expect(flight).toEqual(["flight", "wrenly.export.movie", expect.objectContaining({ frames: 48, media: 2, engine })]);
    if (map) expect(events.find((e) => e[0] === "render")?.[2]).toEqual(map);
    else expect(deps.saveDialog).not.toHaveBeenCalled();
  });

  it("leaves busy false and shows nothing when the dialog is cancelled", async () => {
    const { deps, events } = setup("V1: A0-48", { m: native("/m/a.mp4") }, { saveDialog: vi.fn(async () => null) });
    await hostExportMovie(deps);
    expect(events).toEqual([]);
  });

  it("logs, reports and shows a refused render with the shell's message, and clears busy", async () => {
    const { deps, events } = setup(
      "V1: A0-48",
      { m: native("/m/a.mp4") },
      {
        runSidecarRender: vi.fn(() => Promise.reject("render: the plan is not valid JSON")),
      },
    );
    await hostExportMovie(deps);
    const meta = { frames: 48, media: 1, engine: "sidecar", output: "cut.mp4" };
    expect(events.slice(3)).toEqual([
      ["log", "export", "sidecar export failed: render: the plan is not valid JSON", undefined],
      ["report", "wrenly.export.movie", meta],
      ["toast", "Export failed: render: the plan is not valid JSON", "error", { duration: EXPORT_FAILED_TOAST_MS }],
      ["busy", false],
    ]);
    expect(EXPORT_FAILED_TOAST_MS).toBe(15_000);
  });
});
