// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setApiFetch } from "../server/api-fetch";
import { setRequestToast } from "../server/api-request";
import { makeStore } from "../store/testing/storeFixture";
import { TEST_MEDIA } from "../ops/testing/media";
import { BackupDialog, type BackupDialogProps } from "./bin/BackupDialog";
import { WrenlyWorkspace } from "./WrenlyWorkspace";
import { binRecord, fillBin } from "./testing/binFixture";
import { TOAST_EVENT, type ToastMessage } from "../telemetry/toasts";
import { ProgramMonitorView } from "./monitors/ProgramMonitorView";
import { SourceMonitorView } from "./monitors/SourceMonitorView";
import { TransitionCard } from "./inspectors/TransitionCard";

const toasts: ToastMessage[] = [];
const onToast = (e: Event) => toasts.push((e as CustomEvent<ToastMessage>).detail);

beforeEach(() => {
  localStorage.clear();
  toasts.length = 0;
  window.addEventListener(TOAST_EVENT, onToast);
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
afterEach(() => {
  cleanup();
  window.removeEventListener(TOAST_EVENT, onToast);
  vi.restoreAllMocks();
  setApiFetch((input, init) => fetch(input, init));
});

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setTimeout(r, 0));
};

describe("program monitor", () => {
  function mount(zoom = 1) {
    // The viewport measures 960 × 540; the sequence is 1920 × 1080.
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === "program-viewport" ? 960 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === "program-viewport" ? 540 : 0;
    });
    const { store } = makeStore({ timeline: "V1: A0-48 B48-96" });
    const [programZoom, setProgramZoom] = createSignal(zoom);
    render(() => <ProgramMonitorView store={store} programZoom={programZoom} setProgramZoom={setProgramZoom} />);
    return { store, programZoom, setProgramZoom };
  }

  it("fits the frame in the viewport and steps the zoom with its buttons", () => {
    const { programZoom, setProgramZoom } = mount();
    const picture = screen.getByTestId("program-canvas").parentElement!;
    expect([picture.style.width, picture.style.height]).toEqual(["960px", "540px"]);
    expect(screen.getByTestId("program-fit").textContent).toBe("50%");
    const seen: number[] = [];
    for (const title of ["Zoom in", "Zoom in"]) {
      fireEvent.click(screen.getByTitle(title));
      seen.push(programZoom());
    }
    expect(seen).toEqual([1.5, 2]);
    fireEvent.click(screen.getByTitle("Fit the whole frame in the panel"));
    expect(programZoom()).toBe(1);
    setProgramZoom(1.2);
    fireEvent.click(screen.getByTitle("Zoom out"));
    expect(programZoom()).toBe(1);
    setProgramZoom(0.25);
    fireEvent.click(screen.getByTitle("Zoom out"));
    expect(programZoom()).toBe(0.25);
    fireEvent.click(screen.getByTitle("Fit the whole frame in the panel"));
    expect(programZoom()).toBe(1);
    expect(screen.getByTitle("Zoom in").parentElement!.title).toBe("Ctrl-scroll over the picture to zoom");
  });

  it("zooms on a Ctrl-wheel only, counting a line as 16 pixels", () => {
    const { programZoom, setProgramZoom } = mount();
    const viewport = screen.getByTestId("program-viewport");
    const wheel = (init: WheelEventInit) => {
      const e = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
      viewport.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(wheel({ deltaY: 100 })).toBe(false);
    expect(programZoom()).toBe(1);
    expect(wheel({ deltaY: 100, ctrlKey: true })).toBe(true);
    expect(programZoom()).toBeCloseTo(Math.exp(-0.22), 12);
    setProgramZoom(1);
    wheel({ deltaY: 3, deltaMode: 1, metaKey: true });
    expect(programZoom()).toBeCloseTo(Math.exp(-0.22 * 0.48), 12);
  });

  it("ends at the sequence's last frame", () => {
    const { store } = mount();
    fireEvent.click(screen.getByTitle("Go to end (End)"));
    expect(store.playhead()).toBe(95);
    fireEvent.click(screen.getByTitle("Go to start (Home)"));
    expect(store.playhead()).toBe(0);
  });
});

describe("source monitor", () => {
  it("shows only while a clip is open, with its marks, and ends at the clip's last frame", () => {
    const { store, world } = makeStore();
    world.resolver().registerRemote({
      assetId: "m",
      origin: { kind: "native-path", path: "/media/m.mp4" },
      fingerprint: { v: 1, bytes: 1, headHash: "0", tailHash: "0" },
      asset: { media: TEST_MEDIA[0].info, ptsTable: null, rotation: 0 },
      label: "m.mp4",
    });
    render(() => <SourceMonitorView store={store} />);
    expect(screen.queryByTestId("source-monitor")).toBeNull();
    store.source.open("m");
    expect(screen.getByTitle("m.mp4").textContent).toBe("m.mp4");
    store.source.applyMarks({ inFrame: 4, outFrame: null });
    expect(screen.getByText("[4 → –]")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Go to end (End)"));
    expect(store.source.playhead()).toBe(store.source.doc()!.durationFrames() - 1);
    fireEvent.click(screen.getByTitle("Close (Esc)"));
    expect(screen.queryByTestId("source-monitor")).toBeNull();
  });
});

describe("transition card", () => {
  function mount(timeline: string, point: { trackId: string; frame: number }) {
    const { store } = makeStore({ timeline });
    store.applySelection([], [point]);
    const t = () => store.session.doc.transitionAtEditPoint(point);
    render(() => <TransitionCard store={store} transition={t()!} />);
    return { store, t };
  }
  const description = () => screen.getByTestId("transition-description").textContent;

  it.each([
    ["V1: A0-48 B48-96 %X@48", 48, "Cross dissolve · centered on the cut"],
    ["A1: a0-48 b48-96 %X@48", 48, "Audio crossfade · centered on the cut"],
    ["V1: B48-96 %X@48", 48, "Fade in from black"],
    ["V1: A0-48 %X@48", 48, "Fade out to black"],
  ])("%s reads %s", (timeline, frame, text) => {
    mount(timeline, { trackId: timeline.slice(0, 2), frame });
    expect(description()).toBe(text);
  });

  it("sets placement, duration (at least 2 whole frames) and curve through one-op batches", () => {
    const { store, t } = mount("A1: a0-48 b48-96 %X@48", { trackId: "A1", frame: 48 });
    fireEvent.click(screen.getByText("End at cut"));
    expect([t()!.alignment, description()]).toEqual(["end", "Audio crossfade · ends at the cut"]);
    expect(screen.getByText("End at cut").title).toBe("The whole transition happens before the cut.");
    const field = screen.getByLabelText("Duration") as HTMLInputElement;
    const durations: number[] = [];
    for (const typed of ["6.6", "1", "1.4", ""]) {
      fireEvent.change(field, { target: { value: typed } });
      durations.push(t()!.durFrames);
    }
    expect(durations).toEqual([7, 2, 2, 2]);
    fireEvent.click(screen.getByText("24f"));
    expect(t()!.durFrames).toBe(24);
    fireEvent.click(screen.getByText("Exponential"));
    expect(t()!.fadeShape).toBe("exponential");
    // A refused batch: its message as an error toast, the document as it was.
    const version = store.docVersion();
    store.runOps = () => ({ ok: false, code: "BAD_ARGS", message: "No such transition" });
    fireEvent.click(screen.getByText("48f"));
    expect(toasts).toEqual([{ message: "No such transition", type: "error" }]);
    expect([store.docVersion(), t()!.durFrames]).toEqual([version, 24]);
  });

  it("read-only: no remove or quick durations, the rest disabled", () => {
    const { store } = makeStore({ timeline: "A1: a0-48 b48-96 %X@48" });
    store.setReadOnly(true);
    render(() => <TransitionCard store={store} transition={store.session.doc.transitions[0]} />);
    expect(screen.queryByTitle("Remove transition")).toBeNull();
    expect(screen.queryByText("12f")).toBeNull();
    const disabled = [...document.querySelectorAll("button, input")].map((e) => [e.textContent || e.getAttribute("aria-label"), (e as HTMLButtonElement).disabled]);
    expect(disabled).toEqual([
      ["End at cut", true], ["Center at cut", true], ["Start at cut", true], ["Duration", true],
      ["Constant power", true], ["Constant gain", true], ["Exponential", true],
    ]);
  });
});

describe("inspector auto-open", () => {
  it("opens a closed inspector once per newly selected transition", () => {
    const { store } = makeStore({ timeline: "V1: A0-48 B48-96 %X@48; V2: C0-24 D24-48 %Y@24" });
    render(() => <WrenlyWorkspace store={store} fetch={() => Promise.resolve(new Response("{}", { status: 401 }))} />);
    const open = () => document.querySelector("[data-region=color]") !== null;
    const select = (point?: { trackId: string; frame: number }) => store.applySelection([], point ? [point] : []);
    expect(open()).toBe(false);
    select({ trackId: "V1", frame: 48 });
    expect(open()).toBe(true);
    expect(screen.getByTestId("transition-description").textContent).toBe("Cross dissolve · centered on the cut");
    fireEvent.click(document.querySelector("section[data-panel=color] button[title=Close]")!);
    expect(open()).toBe(false);
    // Straight from one transition to another: stays closed.
    select({ trackId: "V2", frame: 24 });
    expect(open()).toBe(false);
    select();
    select({ trackId: "V1", frame: 48 });
    expect(open()).toBe(true);
  });
});

describe("backup dialog", () => {
  interface Folder {
    id: string;
    name: string;
    kind: string;
    department?: string;
    mediaCount: number;
  }
  function service(folders: Folder[], options: { list?: "fail" | "refuse"; create?: string } = {}) {
    const requests: string[] = [];
    setApiFetch(async (input, init) => {
      const url = String(input);
      requests.push(`${init?.method ?? "GET"} ${url}${init?.body ? ` ${String(init.body)}` : ""}`);
      if ((init?.method ?? "GET") === "GET") {
        if (options.list === "fail") throw new TypeError("Load failed");
        if (options.list === "refuse") return new Response("{}", { status: 500 });
        return new Response(JSON.stringify({ data: folders }), { status: 200 });
      }
      if (options.create) return new Response(JSON.stringify({ error: options.create }), { status: 409 });
      const made = { id: `f${folders.length + 1}`, name: JSON.parse(String(init!.body)).name, kind: "folder", mediaCount: 0 };
      folders.push(made);
      return new Response(JSON.stringify({ data: made }), { status: 200 });
    });
    return requests;
  }
  function mount(props: Partial<BackupDialogProps> = {}) {
    const chosen: [string | null, boolean][] = [];
    const cancelled = vi.fn();
    render(() => (
      <BackupDialog projectId="p 1" clipCount={1} current={null} accent="#FB702C" onCancel={cancelled} onChoose={(f, r) => chosen.push([f, r])} {...props} />
    ));
    return { chosen, cancelled };
  }
  const choices = () => [...document.querySelectorAll("[role=dialog] button[aria-pressed]")].map((b) => [b.textContent, b.getAttribute("aria-pressed")]);

  it("lists the project's folders with their lines and counts, starting at the remembered one", async () => {
    const requests = service([
      { id: "d1", name: "Editorial", kind: "department", department: "Editorial", mediaCount: 1 },
      { id: "d2", name: "Sound", kind: "department", mediaCount: 0 },
      { id: "f1", name: "Rushes", kind: "folder", mediaCount: 3 },
    ]);
    mount({ clipCount: 3, current: "f1" });
    await settle();
    expect(requests).toEqual(["GET /api/media-folder?projectId=p%201"]);
    expect(screen.getByRole("dialog", { name: "Back up to project" }).querySelector("p")!.textContent).toBe(
      "3 clips will be copied to the project's storage, so this sequence can be cut on the website or another machine. The originals stay where they are.",
    );
    expect(choices()).toEqual([
      ["🌐UnfiledVisible to everyone on the production", "false"],
      ["🏷EditorialEveryone in Editorial · 1 item", "false"],
      ["🏷SoundEveryone in this department", "false"],
      ["📁RushesOnly people granted this folder · 3 items", "true"],
    ]);
    expect(screen.queryByText("No folders on this project yet.")).toBeNull();
  });

  it.each(["fail", "refuse"] as const)("a list request that does %s shows the empty list without a message", async (list) => {
    service([], { list });
    mount();
    await settle();
    expect(screen.getByText("No folders on this project yet.")).toBeTruthy();
    expect(screen.getByRole("dialog").querySelector("p")!.textContent).toMatch(/^1 clip will be copied/);
    expect(toasts).toEqual([]);
  });

  it("creates a folder and selects it; a refused creation keeps the typed name and shows the service's text", async () => {
    const shown: string[] = [];
    setRequestToast((message) => shown.push(message));
    const requests = service([]);
    mount();
    await settle();
    const field = screen.getByPlaceholderText("New folder — e.g. “Editorial rushes”") as HTMLInputElement;
    const create = screen.getByText("Create") as HTMLButtonElement;
    expect(create.disabled).toBe(true);
    fireEvent.input(field, { target: { value: "   " } });
    expect(create.disabled).toBe(true);
    fireEvent.input(field, { target: { value: "  Dailies " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await settle();
    expect(requests.slice(1)).toEqual(['POST /api/media-folder {"projectId":"p 1","name":"Dailies"}', "GET /api/media-folder?projectId=p%201"]);
    expect(field.value).toBe("");
    expect(choices().at(-1)).toEqual(["📁DailiesOnly people granted this folder", "true"]);

    cleanup();
    service([], { create: "A folder of that name exists" });
    mount();
    await settle();
    const again = screen.getByPlaceholderText("New folder — e.g. “Editorial rushes”") as HTMLInputElement;
    fireEvent.input(again, { target: { value: "Dailies" } });
    fireEvent.click(screen.getByText("Create"));
    await settle();
    expect(shown).toEqual(["A folder of that name exists"]);
    expect(again.value).toBe("Dailies");
    expect(choices()).toEqual([["🌐UnfiledVisible to everyone on the production", "true"]]);
  });

  it("closes on Cancel, Escape inside it or a press on the backdrop, and keeps its keys from the editor", async () => {
    service([]);
    const { cancelled, chosen } = mount();
    await settle();
    const leaked = vi.fn();
    window.addEventListener("keydown", leaked);
    const box = screen.getByRole("dialog");
    fireEvent.keyDown(screen.getByPlaceholderText("New folder — e.g. “Editorial rushes”"), { key: "Delete" });
    fireEvent.keyDown(box, { key: " " });
    fireEvent.pointerDown(box);
    expect(cancelled).not.toHaveBeenCalled();
    fireEvent.keyDown(box, { key: "Escape" });
    fireEvent.pointerDown(screen.getByTestId("backup-dialog"));
    fireEvent.click(screen.getByText("Cancel"));
    window.removeEventListener("keydown", leaked);
    expect(leaked).not.toHaveBeenCalled();
    expect(cancelled).toHaveBeenCalledTimes(3);
    expect(chosen).toEqual([]);
  });

  function workspace(readOnly = false) {
    const { store, world } = makeStore({ timeline: "V1: A0-48" });
    fillBin(store, world.resolver(), [binRecord("a"), binRecord("b"), binRecord("t", { origin: { kind: "take", takeId: "t" } as never })]);
    if (readOnly) store.setReadOnly(true);
    store.setBackupFolderId("old");
    const backups: [string[], string | null][] = [];
    store.backupToProject = async (ids, folderId) => void backups.push([ids, folderId]);
    render(() => <WrenlyWorkspace store={store} projectId="p1" fetch={() => Promise.resolve(new Response("{}", { status: 401 }))} />);
    return { store, backups };
  }

  it("opens from the bin for its local clips; Back up with the box unticked keeps the remembered folder", async () => {
    service([{ id: "f1", name: "Rushes", kind: "folder", mediaCount: 0 }]);
    const { store, backups } = workspace();
    fireEvent.click(screen.getByText("☁ Back up 2"));
    const dialog = await screen.findByRole("dialog", { name: "Back up to project" });
    await settle();
    expect(dialog.querySelector("p")!.textContent).toMatch(/^2 clips will be copied/);
    fireEvent.click(screen.getByText("Rushes"));
    fireEvent.click(screen.getByLabelText("Back new imports up here automatically"));
    fireEvent.click(screen.getByText("Back up"));
    expect(screen.queryByRole("dialog", { name: "Back up to project" })).toBeNull();
    expect(backups).toEqual([[["a", "b"], "f1"]]);
    expect(store.backupFolderId()).toBe("old");

    // Ticked (as it starts): Unfiled is remembered too.
    fireEvent.click(screen.getByText("☁ Back up 2"));
    await screen.findByRole("dialog", { name: "Back up to project" });
    await settle();
    fireEvent.click(screen.getByText("Unfiled"));
    fireEvent.click(screen.getByText("Back up"));
    expect(backups.at(-1)).toEqual([["a", "b"], null]);
    expect(store.backupFolderId()).toBeNull();
  });

  it("read-only: the bin offers no backup", () => {
    service([]);
    workspace(true);
    expect(screen.queryByText(/☁ Back up/)).toBeNull();
  });
});
