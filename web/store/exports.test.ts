// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Deliverable } from "../model";
import type { ExportContext, ExportRenderers, StillContext } from "../export/types";
import { TOAST_EVENT, type ToastMessage } from "../telemetry/toasts";
import type { NativeAdapter, SaveFileOptions } from "./ports";
import { storeInternals } from "./store";
import { deferred, fakeService } from "./testing/fakeService";
import { makeStore } from "./testing/storeFixture";

const toasts: ToastMessage[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail);
beforeEach(() => {
  toasts.length = 0;
  window.addEventListener(TOAST_EVENT, onToast);
});
afterEach(() => window.removeEventListener(TOAST_EVENT, onToast));

const deliverable = (id: string, name: string, extra: Partial<Deliverable> = {}): Deliverable => ({
  id,
  name,
  kind: "video",
  audio: null,
  width: 1080,
  height: 1080,
  fit: "crop",
  bitrate: null,
  overrides: {},
  opacityOverrides: {},
  ...extra,
});

function fakeNative(answers: (string | null)[] = [], folder: string | null = "/out/stills") {
  const dialogs: SaveFileOptions[] = [];
  const folders: string[] = [];
  const writes: { path: string; bytes: string }[] = [];
  const reveals: string[] = [];
  const native: NativeAdapter = {
    openPath: async () => {
      throw new Error("unused");
    },
    pickPaths: async () => null,
    saveFilePath: async (o) => {
      dialogs.push(o);
      return answers.length > 0 ? answers.shift()! : `/out/${o.defaultName}`;
    },
    pickDirectory: async (title) => {
      folders.push(title);
      return folder;
    },
    writeFileBytes: async (path, bytes) => void writes.push({ path, bytes: new TextDecoder().decode(bytes) }),
    revealPath: async (path) => void reveals.push(path),
    revealLabel: "Show in folder",
  };
  return { native, dialogs, folders, writes, reveals };
}

function fakeRenderers() {
  const calls: { kind: string; deliverable: string | null; frames?: number[] }[] = [];
  let hold: Promise<void> | null = null;
  let fail: string | null = null;
  const step = async (ctx: { signal: AbortSignal }) => {
    if (hold) await hold;
    if (ctx.signal.aborted) throw new Error("export cancelled");
    if (fail) throw new Error(fail);
  };
  const renderers: ExportRenderers = {
    async renderMovie(ctx: ExportContext) {
      calls.push({ kind: "movie", deliverable: ctx.deliverable?.id ?? null });
      ctx.onProgress({ phase: "video", frame: 12, totalFrames: 48 });
      await step(ctx);
      return new Blob([`movie:${ctx.deliverable?.id ?? "master"}`], { type: "video/mp4" });
    },
    async renderAudioDeliverable(ctx: ExportContext) {
      calls.push({ kind: "audio", deliverable: ctx.deliverable?.id ?? null });
      await step(ctx);
      return new Blob(["audio"], { type: "audio/wav" });
    },
    async renderStills(ctx: StillContext) {
      calls.push({ kind: "stills", deliverable: ctx.deliverable?.id ?? null, frames: ctx.frames });
      await step(ctx);
      return ctx.frames.map((frame) => ({ frame, blob: new Blob([`still:${frame}`], { type: "image/png" }) }));
    },
  };
  return {
    renderers,
    calls,
    hold(p: Promise<void> | null) {
      hold = p;
    },
    fail(message: string | null) {
      fail = message;
    },
  };
}

function exportStore(options: { answers?: (string | null)[]; folder?: string | null; name?: string } = {}) {
  fakeService();
  const io = fakeNative(options.answers, options.folder);
  const r = fakeRenderers();
  const fixture = makeStore({ timeline: "V1: A0-48; A1: a0-48#a", native: io.native, services: { exportRenderers: r.renderers } });
  const { store } = fixture;
  store.bindPersistence({ projectId: "p1", initialSequences: [{ id: "s1", name: options.name ?? "A/B" } as never] });
  storeInternals(store).persistence.setActiveSequence("s1", 1);
  return { ...fixture, ...io, r };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("exportMovie", () => {
  it("asks where the master goes, renders it and announces the file", async () => {
    const { store, dialogs, writes, r, reveals } = exportStore();
    await store.exportMovie();
    expect(dialogs).toEqual([{ title: "Export MP4", defaultName: "A-B.mp4", extension: "mp4", formatLabel: "MP4" }]);
    expect(writes).toEqual([{ path: "/out/A-B.mp4", bytes: "movie:master" }]);
    expect(r.calls).toEqual([{ kind: "movie", deliverable: null }]);
    expect(toasts.map((t) => [t.type, t.message, t.duration, t.action?.label])).toEqual([
      ["success", "Export complete: A-B.mp4", 12000, "Show in folder"],
    ]);
    toasts[0].action!.onClick();
    await flush();
    expect(reveals).toEqual(["/out/A-B.mp4"]);
    expect(store.exporting()).toBeNull();
  });

  it.each([
    ["the previewed deliverable when no id is given", undefined, "sq", "A-B — Square.mp4", "movie"],
    ["the master for null", null, "sq", "A-B.mp4", "movie"],
    ["the master for an unknown id", "zz", null, "A-B.mp4", "movie"],
    ["an audio deliverable as M4A", "vo", null, "A-B — VO.m4a", "audio"],
  ])("exports %s", async (_, id, previewed, fileName, kind) => {
    const { store, dialogs, r } = exportStore();
    store.session.doc.deliverables.push(
      deliverable("sq", "Square"),
      deliverable("vo", "VO", { kind: "audio", audio: { format: "m4a", sampleRate: 48000, channels: 2, bitDepth: 16 } }),
    );
    store.setPreviewDeliverableId(previewed);
    await store.exportMovie(id as string | null | undefined);
    expect(dialogs[0].defaultName).toBe(fileName);
    expect(r.calls[0].kind).toBe(kind);
  });

  it("shows progress with the format's name, ignores a second request and ends silently when cancelled", async () => {
    const { store, dialogs, r, writes } = exportStore();
    const gate = deferred<void>();
    r.hold(gate.promise);
    const first = store.exportMovie(null);
    await flush();
    expect(store.exporting()).toEqual({ phase: "video", frame: 12, totalFrames: 48, label: "Master" });
    await store.exportMovie(null);
    await store.exportStillFrames();
    expect(dialogs).toHaveLength(1);
    store.cancelExport();
    gate.resolve();
    await first;
    expect(writes).toEqual([]);
    expect(toasts).toEqual([]);
    expect(store.exporting()).toBeNull();
    r.hold(null);
    await store.exportMovie(null);
    expect(writes).toHaveLength(1);
  });

  it("ends silently on a cancelled dialog and shows a render failure", async () => {
    const { store, r } = exportStore({ answers: [null] });
    await store.exportMovie(null);
    expect(r.calls).toEqual([]);
    expect(toasts).toEqual([]);
    r.fail("the sequence is empty");
    await store.exportMovie(null);
    expect(toasts.map((t) => [t.type, t.message])).toEqual([["error", "the sequence is empty"]]);
    expect(store.exporting()).toBeNull();
  });
});

describe("export frame sources", () => {
  it("gives every export its own full-size source manager, disposed when it ends", async () => {
    const { store, world } = exportStore();
    store.session.doc.deliverables.push(deliverable("sq", "Square"));
    const monitors = world.sourceManagers.length;
    await store.exportAllDeliverables();
    await store.exportStillFrames({ frames: [0] });
    const made = world.sourceManagers.slice(monitors);
    expect(made).toHaveLength(3);
    // A preview limit would keep images at the output size and soften a shot scaled up in its transform.
    expect(made.map((o) => o.previewLimit)).toEqual([undefined, undefined, undefined]);
    expect(world.disposed.filter((d) => d === "sources")).toHaveLength(3);
  });
});

describe("exportAllDeliverables", () => {
  it("asks for every path first, then renders master and deliverables in order", async () => {
    const { store, dialogs, r, writes } = exportStore();
    store.session.doc.deliverables.push(deliverable("sq", "Square"), deliverable("vt", "Vertical"));
    await store.exportAllDeliverables();
    expect(dialogs.map((d) => d.defaultName)).toEqual(["A-B.mp4", "A-B — Square.mp4", "A-B — Vertical.mp4"]);
    expect(r.calls.map((c) => c.deliverable)).toEqual([null, "sq", "vt"]);
    expect(writes).toHaveLength(3);
    expect(toasts.map((t) => t.message)).toEqual(["Exported 3 formats: 3 files"]);
  });

  it("renders nothing when the second dialog is cancelled", async () => {
    const { store, dialogs, r } = exportStore({ answers: ["/out/a.mp4", null] });
    store.session.doc.deliverables.push(deliverable("sq", "Square"), deliverable("vt", "Vertical"));
    await store.exportAllDeliverables();
    expect(dialogs).toHaveLength(2);
    expect(r.calls).toEqual([]);
    expect(toasts).toEqual([]);
  });
});

describe("exportStillFrames", () => {
  it("freezes the playhead by default, named with the label and the timecode", async () => {
    const { store, dialogs, writes, r } = exportStore();
    store.session.doc.settings = { ...store.session.doc.settings, startTcFrames: 24 * 3600 };
    store.scrubTo(0);
    await store.exportStillFrames({ labels: [" Hero "] });
    expect(r.calls).toEqual([{ kind: "stills", deliverable: null, frames: [0] }]);
    expect(dialogs).toEqual([{ title: "Export PNG", defaultName: "A-B — Hero 01-00-00-00.png", extension: "png", formatLabel: "PNG" }]);
    expect(writes[0].bytes).toBe("still:0");
    expect(toasts.map((t) => t.message)).toEqual(["Still exported: A-B — Hero 01-00-00-00.png"]);
  });

  it("puts several stills in one chosen folder with its separator", async () => {
    const { store, folders, dialogs, writes } = exportStore({ folder: "C:\\cuts" });
    await store.exportStillFrames({ frames: [0, 24, 47], format: { type: "image/jpeg", quality: 0.9 } });
    expect(folders).toEqual(["Export 3 stills to…"]);
    expect(dialogs).toEqual([]);
    expect(writes.map((w) => w.path)).toEqual([
      "C:\\cuts\\A-B — 00-00-00-00.jpg",
      "C:\\cuts\\A-B — 00-00-01-00.jpg",
      "C:\\cuts\\A-B — 00-00-01-23.jpg",
    ]);
    expect(toasts.map((t) => t.message)).toEqual(["Exported 3 stills: 3 files"]);
  });

  it("ends a cancel during the writes as a cancelled export, keeping what was written", async () => {
    const { store, native, writes } = exportStore();
    const write = native.writeFileBytes!;
    native.writeFileBytes = async (path, bytes) => {
      await write(path, bytes);
      store.cancelExport();
    };
    await store.exportStillFrames({ frames: [1, 2, 3] });
    expect(writes).toHaveLength(1);
    expect(toasts).toEqual([]);
    expect(store.exporting()).toBeNull();
  });
});
