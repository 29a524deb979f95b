// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setRequestToast } from "../../server/apiRequest";
import type { SequenceSummary } from "../../store";
import { fakeService } from "../../store/testing/fakeService";
import { ProjectSwitcher } from "./ProjectSwitcher";
import { SequenceSwitcher } from "./SequenceSwitcher";
import { formatSequenceLength, relativeTime } from "./switcherModel";
import { panelStore } from "../testing/panelStore";
import { showToast, type ToastMessage } from "../../telemetry/toasts";
import { serializeSequence } from "../../model";
import { parseTimeline } from "../../ops/testing/notation";
import { makeStore } from "../../store/testing/storeFixture";
import { WrenlyWorkspace } from "../WrenlyWorkspace";
import { usePanelTestPage } from "../testing/panelPage";

const toasts: ToastMessage[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail);
beforeEach(() => {
  toasts.length = 0;
  window.addEventListener("tolvo-toast", onToast);
  setRequestToast(showToast);
});
afterEach(() => {
  cleanup();
  window.removeEventListener("tolvo-toast", onToast);
});
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("switcher texts", () => {
  it.each([
    [90_000, 30000, 1001, "50:03"],
    [7_200, 24, 1, "5:00"],
    [86_400, 24, 1, "1:00:00"],
    [0, 24, 1, "0:00"],
    [100, 0, 0, "0:04"],
  ])("%s frames at %s/%s last %s", (durationFrames, frameRateNum, frameRateDen, text) => {
    expect(formatSequenceLength({ durationFrames, frameRateNum, frameRateDen })).toBe(text);
  });

  const now = Date.parse("2026-06-01T12:00:00Z");
  it.each([
    [59, "just now"],
    [60, "1m ago"],
    [59 * 60 + 59, "59m ago"],
    [5 * 3600, "5h ago"],
    [36 * 3600, "yesterday"],
    [50 * 3600, "2d ago"],
    [-10, ""],
  ])("%s s ago reads %j", (seconds, text) => {
    expect(relativeTime(new Date(now - seconds * 1000).toISOString(), now)).toBe(text);
  });
  it("an unreadable time reads nothing", () => expect(relativeTime("soon", now)).toBe(""));
});

describe("ProjectSwitcher", () => {
  it("binds the chosen project, closes on an outside press, and pins a locked pairing", () => {
    const chosen: string[] = [];
    const [current, setCurrent] = createSignal<string | null>(null);
    const [locked, setLocked] = createSignal(false);
    const [projects, setProjects] = createSignal([{ id: "p1", title: "Harbour" }, { id: "p2", name: "Night shoot" }, { id: "p3" }]);
    render(() => (
      <div>
        <ProjectSwitcher binding={{ projects, current, select: (id) => chosen.push(id), locked }} />
        <p>outside</p>
      </div>
    ));
    const button = () => screen.getByTitle(/Switch production|pinned/) as HTMLButtonElement;
    expect(button().textContent).toBe("ProjNo project▾");
    fireEvent.click(button());
    expect(screen.getAllByRole("menuitem").map((m) => m.textContent)).toEqual(["Harbour", "Night shoot", "p3"]);
    fireEvent.click(screen.getByRole("menuitem", { name: "Night shoot" }));
    expect(chosen).toEqual(["p2"]);
    expect(screen.queryByRole("menu")).toBeNull();
    setCurrent("p2");
    fireEvent.click(button());
    expect(screen.getByRole("menuitem", { name: "Night shoot" }).classList.contains("text-accent-soft")).toBe(true);
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(screen.queryByRole("menu")).toBeNull();
    setCurrent("gone");
    expect(button().textContent).toBe("ProjProject▾");
    setCurrent("p1");
    setLocked(true);
    expect([button().textContent, button().disabled, button().title]).toEqual([
      "ProjHarbour",
      true,
      "This pairing is pinned to one project",
    ]);
    setLocked(false);
    setProjects([]);
    fireEvent.click(button());
    expect(screen.getByRole("menu").textContent).toBe("No projects — sign in or pair from Settings → Account.");
  });
});

describe("SequenceSwitcher", () => {
  const summary = (id: string, name: string): SequenceSummary => ({
    id,
    name,
    docRevision: 3,
    frameRateNum: 24,
    frameRateDen: 1,
    durationFrames: 7200,
    updatedAt: "2000-01-01T00:00:00Z",
  });

  function setup() {
    const made = panelStore("V1: A0-48");
    const store = made.store;
    const calls: unknown[][] = [];
    const [sequences] = createSignal([summary("s1", "Assembly"), summary("s/2&x=1", "Fine cut")]);
    const [activeId] = createSignal<string | null>("s1");
    Object.assign(store, {
      sequences,
      activeSequenceId: activeId,
      openSequence: async (id: string) => void calls.push(["open", id]),
      createSequence: async () => void calls.push(["create"]),
      renameSequence: async (id: string, name: string) => void calls.push(["rename", id, name]),
      importXmeml: async (text: string) => void calls.push(["import", text]),
      refreshSequences: async () => void calls.push(["refresh"]),
    });
    const service = fakeService();
    render(() => (
      <div>
        <SequenceSwitcher store={store} />
        <p>outside</p>
      </div>
    ));
    return { store, calls, service };
  }
  const openMenu = () => fireEvent.click(screen.getByTitle("Switch sequence, or start a new one"));

  it("lists the sequences, opens another, and only closes on the active one", () => {
    const { calls } = setup();
    const ago = relativeTime("2000-01-01T00:00:00Z");
    expect(ago).toMatch(/^\d+d ago$/);
    expect(screen.getByTitle("Switch sequence, or start a new one").textContent).toBe("SeqAssembly5:00▾");
    openMenu();
    expect([...document.querySelectorAll("[role=menu] button")].map((b) => b.textContent)).toEqual([
      `Assembly5:00${ago}`,
      "⟲",
      `Fine cut5:00${ago}`,
      "⟲",
      "＋ New sequence",
      "Rename “Assembly”",
      "⇪ Import Premiere XML…",
    ]);
    fireEvent.click(screen.getByText("Assembly", { selector: "[role=menu] span" }));
    expect(screen.queryByRole("menu")).toBeNull();
    openMenu();
    fireEvent.click(screen.getByText("Fine cut"));
    openMenu();
    fireEvent.click(screen.getByRole("button", { name: "＋ New sequence" }));
    expect(calls).toEqual([["open", "s/2&x=1"], ["create"]]);
  });

  it("renames on Enter, never on Escape (even when the blur follows), nor with a blank or unchanged name", () => {
    const { calls } = setup();
    const rename = () => {
      openMenu();
      fireEvent.click(screen.getByRole("button", { name: "Rename “Assembly”" }));
      return screen.getByRole("textbox", { name: "Sequence name" }) as HTMLInputElement;
    };
    let field = rename();
    fireEvent.input(field, { target: { value: "Discarded" } });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.blur(field);
    expect(screen.queryByRole("textbox")).toBeNull();
    for (const text of ["   ", "Assembly"]) {
      field = rename();
      field.value = text;
      fireEvent.blur(field);
    }
    field = rename();
    field.value = "Director's cut";
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.blur(field);
    expect(calls).toEqual([["rename", "s1", "Director's cut"]]);
  });

  it("lists checkpoints of the percent-encoded id and restores one of another sequence", async () => {
    const { calls, service } = setup();
    service.on("GET /api/sequence-revision", () => ({
      body: {
        data: [
          { id: "r9", revision: 9, createdAt: "2000-01-01T00:00:00Z", note: "Before notes" },
          { id: "r8", revision: 8, createdAt: "x" },
        ],
      },
    }));
    service.on("PUT /api/sequence-revision", () => ({ body: { data: { ok: true } } }));
    openMenu();
    fireEvent.click(screen.getAllByTitle("Checkpoints of this sequence")[1]);
    await flush();
    expect(service.requests[0].path).toBe("/api/sequence-revision?sequenceId=s%2F2%26x%3D1");
    expect([...document.querySelectorAll("[data-checkpoint]")].map((c) => c.textContent)).toEqual([
      "v9" + relativeTime("2000-01-01T00:00:00Z") + "Before notes",
      "v8",
    ]);
    expect(screen.getByText("Restoring replaces the sequence.")).toBeTruthy();
    fireEvent.click(document.querySelector("[data-checkpoint='r8']")!);
    await flush();
    await flush();
    expect(service.sent("PUT /api/sequence-revision").map((r) => r.body)).toEqual([{ revisionId: "r8" }]);
    expect(calls).toEqual([["refresh"]]);
    expect(toasts).toEqual([{ message: "Checkpoint restored", type: "success" }]);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("refuses to restore the active sequence over unsaved edits; a refused restore shows the service's text", async () => {
    const { store, calls, service } = setup();
    service.on("GET /api/sequence-revision", () => ({ body: { data: [{ id: "r1", revision: 1, createdAt: "x" }] } }));
    service.on("PUT /api/sequence-revision", () => ({ status: 409, body: {} }));
    openMenu();
    fireEvent.click(screen.getAllByTitle("Checkpoints of this sequence")[0]);
    await flush();
    store.runOps([{ name: "add_marker", args: { frame: 3 } }]);
    fireEvent.click(document.querySelector("[data-checkpoint='r1']")!);
    await flush();
    expect(toasts.map((t) => t.message)).toEqual(["Save this sequence before restoring a checkpoint — it has unsaved changes"]);
    store.session.markSaved();
    fireEvent.click(document.querySelector("[data-checkpoint='r1']")!);
    await flush();
    await flush();
    expect(toasts.map((t) => t.message).at(-1)).toBe("Could not restore that checkpoint");
    expect(calls).toEqual([]);
    expect(screen.getByRole("menu")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "← Checkpoints" }));
    expect(screen.getByText("Sequences")).toBeTruthy();
  });

  it("a failed checkpoint list stays empty; view-only hides the actions and disables restoring", async () => {
    const { store, service } = setup();
    service.on("GET /api/sequence-revision", () => ({ status: 500, body: {} }));
    store.setReadOnly(true);
    openMenu();
    expect(screen.queryByRole("button", { name: "＋ New sequence" })).toBeNull();
    fireEvent.click(screen.getAllByTitle("Checkpoints of this sequence")[0]);
    await flush();
    expect(screen.getByRole("menu").textContent).toBe("← CheckpointsNo checkpoints yet.");
    fireEvent.pointerDown(screen.getByText("outside"));
    openMenu();
    expect(screen.getByText("Sequences")).toBeTruthy();
  });

  it("imports the chosen XML file and empties the input", async () => {
    const { calls } = setup();
    const input = screen.getByTestId("xmeml-input") as HTMLInputElement;
    const file = new File(["<xmeml/>"], "cut.xml", { type: "text/xml" });
    Object.defineProperty(input, "files", { value: [file], configurable: true });
    fireEvent.change(input);
    await flush();
    expect(calls).toEqual([["import", "<xmeml/>"]]);
    expect(input.value).toBe("");
  });
});

describe("the open sequence's length", () => {
  usePanelTestPage();
  it("follows each edit in the switcher and the bin's sequence row, before any save or new listing", async () => {
    const service = fakeService();
    const listing = [
      {
        id: "s1",
        name: "Assembly",
        docRevision: 1,
        frameRateNum: 24,
        frameRateDen: 1,
        durationFrames: 0,
        updatedAt: "2000-01-01T00:00:00Z",
      },
    ];
    service.on("GET /api/sequence", (req) =>
      req.path.includes("projectId=")
        ? { body: { data: listing } }
        : { body: { data: { id: "s1", doc: serializeSequence(parseTimeline("V1: A0-48")), docRevision: 1, media: [] } } },
    );
    const { store } = makeStore();
    store.bindPersistence({ projectId: "p1", initialSequences: [] });
    await store.refreshSequences();
    await store.openSequence("s1");
    render(() => <WrenlyWorkspace store={store} projectId="p1" fetch={() => Promise.resolve(new Response("{}", { status: 401 }))} />);
    const shown = () => [
      screen.getByTitle("Switch sequence, or start a new one").textContent,
      document.querySelector("[data-bin-sequence='s1']")!.textContent!.match(/Sequence · \d+ frames/)![0],
    ];
    expect(shown()).toEqual(["SeqAssembly0:02▾", "Sequence · 48 frames"]);
    expect(store.runOps([{ name: "overwrite", args: { trackId: "V1", mediaId: "m", recStart: 48, recDur: 192, srcIn: 0 } }]).ok).toBe(true);
    expect(shown()).toEqual(["SeqAssembly0:10▾", "Sequence · 240 frames"]);
    store.undo();
    expect(shown()).toEqual(["SeqAssembly0:02▾", "Sequence · 48 frames"]);
    expect(service.sent("PUT /api/sequence")).toEqual([]);
  });
});
