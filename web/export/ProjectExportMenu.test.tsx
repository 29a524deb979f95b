// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { parseTimeline } from "../ops/testing/notation";
import { testPool } from "../ops/testing/media";
import type { NleStore } from "../store/types";
import type { NativeAdapter, ResolverEntry, SaveFileOptions } from "../store/ports";
import { setDiagSink } from "../telemetry/diagLog";
import { TOAST_EVENT, type ToastMessage } from "../telemetry/toasts";
import { exportFormats, exportMenuGroups, interchangeFileName, loadInterchangeWriter } from "./formats";
import { mediaMetaFor, prepareInterchangeExport } from "./interchangeExport";
import { ProjectExportMenu } from "./ProjectExportMenu";

const toasts: ToastMessage[] = [];
const log: string[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail);
beforeEach(() => {
  toasts.length = 0;
  log.length = 0;
  window.addEventListener(TOAST_EVENT, onToast);
  setDiagSink((line) => void log.push(line));
});
afterEach(() => {
  cleanup();
  window.removeEventListener(TOAST_EVENT, onToast);
  setDiagSink(null);
});

function fakeNative(answer: string | null = "/out/cut.edl") {
  const dialogs: SaveFileOptions[] = [];
  const writes: { path: string; text: string }[] = [];
  const native: NativeAdapter = {
    openPath: async () => {
      throw new Error("unused");
    },
    pickPaths: async () => null,
    saveFilePath: async (o) => {
      dialogs.push(o);
      return answer;
    },
    writeFileBytes: async (path, bytes) => void writes.push({ path, text: new TextDecoder().decode(bytes) }),
    revealPath: async () => {},
    revealLabel: "Show in folder",
  };
  return { native, dialogs, writes };
}

function nativeEntry(id: string, path: string): ResolverEntry {
  return {
    availability: "ready",
    bytes: null,
    record: {
      assetId: id,
      origin: { kind: "native-path", path },
      fingerprint: { v: 1, bytes: 1, headHash: "", tailHash: "" },
      asset: { media: testPool().get(id)!.info, ptsTable: null, rotation: 0 },
      label: id,
    },
  };
}

function fakeStore(timeline: string, options: { name?: string; native?: NativeAdapter | null; bin?: ResolverEntry[] } = {}) {
  const doc = parseTimeline(timeline);
  const [version, setVersion] = createSignal(0);
  const store = {
    session: { doc },
    pool: testPool(),
    docVersion: version,
    sequences: () => (options.name !== undefined ? [{ id: "s1", name: options.name }] : []),
    activeSequenceId: () => (options.name !== undefined ? "s1" : null),
    bin: () => options.bin ?? [nativeEntry("m", "/media/m.mov")],
    native: options.native ?? null,
  } as unknown as NleStore;
  return { store, doc, bump: () => setVersion((v) => v + 1) };
}

describe("format table and file names", () => {
  it("lists the nine formats in their groups, in order", () => {
    expect(exportFormats.map((f) => [f.id, f.extension, f.binary, f.lossless])).toEqual([
      ["fcp-fcpxml", "fcpxml", false, false],
      ["premiere-xmeml", "xml", false, false],
      ["resolve-fcpxml", "fcpxml", false, false],
      ["resolve-xmeml", "xml", false, false],
      ["avid-aaf", "aaf", true, false],
      ["avid-ale", "ale", false, false],
      ["cmx3600", "edl", false, false],
      ["otio", "otio", false, true],
      ["lwkx", "lwkx", false, true],
    ]);
    expect(exportMenuGroups().map((g) => [g.heading, g.formats.length])).toEqual([
      ["Send to an editor", 6],
      ["Interchange", 3],
    ]);
  });

  it.each([
    ["Été 2024/Final", "fcpxml", "t 2024Final.fcpxml"],
    ["  Cut_01 - v2  ", "edl", "Cut_01 - v2.edl"],
    ["日本語", "xml", "sequence.xml"],
    ["", "otio", "sequence.otio"],
  ])("%j is proposed as %s", (name, ext, expected) => {
    expect(interchangeFileName(name, ext)).toBe(expected);
  });

  it("refuses an unknown format id with its message", async () => {
    await expect(loadInterchangeWriter("nope")).rejects.toThrow('unknown export format "nope"');
  });

  it("hands each writer its format's own target", async () => {
    const { store } = fakeStore("V1: A0-48");
    const source = { doc: store.session.doc, name: "x", bin: store.bin(), pool: store.pool, native: null };
    const premiere = await prepareInterchangeExport(source, "premiere-xmeml");
    const resolve = await prepareInterchangeExport(source, "resolve-xmeml");
    expect(premiere!.material).toEqual([]);
    // Premiere's dialect carries its tick positions; Resolve's does not.
    expect(String(premiere!.body)).toContain("pproTicks");
    expect(String(resolve!.body)).not.toContain("pproTicks");
  });
});

describe("media descriptions for the writers", () => {
  const entry = (startTimecode: string | undefined, sourceTcFrames?: number): ResolverEntry => ({
    availability: "ready",
    bytes: null,
    record: {
      assetId: "m",
      origin: { kind: "native-path", path: "/media/A001.mov" },
      fingerprint: { v: 1, bytes: 1, headHash: "", tailHash: "" },
      asset: {
        media: { ...testPool().get("m")!.info, frameRate: { num: 25, den: 1 }, startTimecode, sourceTcFrames },
        ptsTable: null,
        rotation: 0,
      },
      label: "A001",
    },
  });
  const doc = parseTimeline("V1: A0-48");

  it.each([
    ["a camera start timecode", entry("10:00:00:00"), 900000],
    ["a probed frame count", entry(undefined, 1234), 1234],
    ["no timecode", entry(undefined), 0],
    ["a timecode that does not parse", entry("garbage"), 0],
  ])("takes the source start from %s", (_, e, frames) => {
    const meta = mediaMetaFor({ doc, bin: [e], pool: testPool() }, "m");
    expect(meta).toMatchObject({ name: "A001", reel: "A001", path: "/media/A001.mov", sourceTcFrames: frames });
  });

  it("describes an unknown media id with the sequence's own format", () => {
    const meta = mediaMetaFor({ doc, bin: [], pool: testPool() }, "zz");
    expect(meta).toEqual({
      name: "zz",
      reel: "zz",
      path: "",
      sourceTcFrames: 0,
      ptsTable: null,
      info: {
        durationSec: 0,
        hasVideo: true,
        hasAudio: false,
        width: 1920,
        height: 1080,
        frameRate: { num: 24, den: 1 },
        isVfr: false,
        nbFrames: 1,
      },
    });
  });
});

describe("ProjectExportMenu", () => {
  const openMenu = () => fireEvent.click(screen.getByRole("button", { name: /Send to…/ }));
  const choose = (id: string) => fireEvent.click(document.querySelector(`[data-format-id="${id}"]`)!);

  it("is disabled for an empty sequence and follows the document", async () => {
    const { store, doc, bump } = fakeStore("V1:");
    render(() => <ProjectExportMenu store={store} />);
    const button = screen.getByRole("button", { name: /Send to…/ }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe("Hand this edit to another NLE — Final Cut, Premiere, Resolve, Avid, or an interchange format");
    doc.clips.push({ ...parseTimeline("V1: A0-48").clips[0] });
    bump();
    expect(button.disabled).toBe(false);
  });

  it("shows the groups and closes on a press outside", () => {
    const { store } = fakeStore("V1: A0-48");
    render(() => <ProjectExportMenu store={store} />);
    openMenu();
    expect(screen.getByText("Send to an editor")).toBeTruthy();
    expect(screen.getAllByText("lossless")).toHaveLength(2);
    fireEvent.pointerDown(document.body);
    expect(screen.queryByText("Send to an editor")).toBeNull();
  });

  it("warns about a layered EDL once per code, logs every warning, and saves after the dialog", async () => {
    const { native, dialogs, writes } = fakeNative("/out/cut.edl");
    const { store } = fakeStore("V1: A0-48 B48-96; V2: C10-20 D30-40", { name: "Cut/1", native });
    render(() => <ProjectExportMenu store={store} />);
    openMenu();
    choose("cmx3600");
    await screen.findByText("This export won't match your timeline", {}, { timeout: 10000 });
    expect(screen.getByText("EDL (CMX3600) will differ from what's on screen in the ways below.")).toBeTruthy();
    const items = screen.getAllByRole("listitem").map((li) => li.textContent);
    expect(items.filter((t) => t!.includes("Only the topmost video is kept"))).toHaveLength(1);
    expect(screen.getByText("Saving as Cut1.edl")).toBeTruthy();
    expect(document.activeElement?.textContent).toBe("Choose location…");
    expect(log.map((l) => l.slice(l.indexOf(" ") + 1))).toEqual(["[export] cmx3600: SETTINGS_DROPPED, LAYERS_FLATTENED"]);
    expect((screen.getByRole("button", { name: /Writing…/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByText("Choose location…"));
    await waitFor(() => expect(writes).toHaveLength(1), { timeout: 10000 });
    expect(dialogs).toEqual([{ title: "Export EDL (CMX3600)", defaultName: "Cut1.edl", extension: "edl", formatLabel: "EDL (CMX3600)" }]);
    expect(writes[0].path).toBe("/out/cut.edl");
    expect(writes[0].text).toMatch(/^TITLE: /);
    await waitFor(
      () =>
        expect(toasts.map((t) => [t.type, t.message, t.duration, t.action?.label])).toEqual([
          ["success", "EDL (CMX3600) saved to /out/cut.edl", 12000, "Show in folder"],
        ]),
      { timeout: 10000 },
    );
    expect(screen.getByRole("button", { name: /Send to…/ })).toBeTruthy();
  });

  it("cancels from the dialog with Escape and writes nothing", async () => {
    const { native, writes, dialogs } = fakeNative();
    const { store } = fakeStore("V1: A0-48; V2: C10-20", { native });
    render(() => <ProjectExportMenu store={store} />);
    openMenu();
    choose("cmx3600");
    await screen.findByText("This export won't match your timeline", {}, { timeout: 10000 });
    fireEvent.keyDown(window, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), { timeout: 10000 });
    expect(dialogs).toHaveLength(0);
    expect(writes).toHaveLength(0);
    expect(toasts).toHaveLength(0);
  });

  it("goes straight to the save dialog without material losses, named Sequence without an open sequence", async () => {
    const { native, dialogs, writes } = fakeNative(null);
    const { store } = fakeStore("V1: A0-48", { native });
    render(() => <ProjectExportMenu store={store} />);
    openMenu();
    choose("otio");
    await waitFor(() => expect(dialogs).toHaveLength(1), { timeout: 10000 });
    expect(dialogs[0].defaultName).toBe("Sequence.otio");
    expect(screen.queryByRole("dialog")).toBeNull();
    // A cancelled save dialog ends silently.
    await waitFor(() => expect(screen.getByRole("button", { name: /Send to…/ })).toBeTruthy(), { timeout: 10000 });
    expect(writes).toHaveLength(0);
    expect(toasts).toHaveLength(0);
  });

  it("reports a failed write as Export failed for 12 s", async () => {
    const { native } = fakeNative();
    native.writeFileBytes = async () => {
      throw new Error("create /out/cut.otio: Permission denied");
    };
    const { store } = fakeStore("V1: A0-48", { native });
    render(() => <ProjectExportMenu store={store} />);
    openMenu();
    choose("otio");
    await waitFor(() => expect(toasts).toHaveLength(1), { timeout: 10000 });
    expect(toasts[0]).toMatchObject({ type: "error", message: "Export failed: create /out/cut.otio: Permission denied", duration: 12000 });
  });
});

describe("a binary writer that returns no bytes", () => {
  it("ends with the first warning's message, else the format's label", async () => {
    vi.resetModules();
    vi.doMock("../interchange/aaf/writer", () => ({ sequenceToAaf: () => ({ bytes: new Uint8Array(0), warnings: [] }) }));
    const fresh = await import("./interchangeExport");
    const { store } = fakeStore("V1: A0-48");
    const job = await fresh.prepareInterchangeExport(
      { doc: store.session.doc, name: null, bin: [], pool: store.pool, native: null },
      "avid-aaf",
    );
    expect(job).toBeNull();
    expect(toasts.map((t) => [t.type, t.message, t.duration])).toEqual([
      ["error", "Avid Media Composer (AAF) could not be written", 12000],
    ]);
    vi.doUnmock("../interchange/aaf/writer");
  });
});
