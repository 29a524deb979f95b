// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { makeStore } from "../store/testing/storeFixture";
import { behaviorProfileById, effectiveBehavior } from "../commands/behavior";
import { makeDispatcher } from "../commands/dispatcher";

// The real personalities and command dispatch, over the fake media world.
const realCommands = { behaviorProfileById, effectiveBehavior, makeDispatcher };
import type { NleStore } from "../store";
import { LAYOUT_STORAGE_KEY, PANEL_IDS } from "./layout/layout";
import { WrenlyWorkspace } from "./WrenlyWorkspace";
import { reloadFromServer, RELOAD_QUESTION } from "./ConflictBanner";
import { usePanelTestPage } from "./testing/panelPage";

usePanelTestPage();

const refused = () => Promise.resolve(new Response("{}", { status: 401 }));

function mount(options: { timeline?: string; profile?: string; readOnly?: boolean; busy?: boolean; sourceOpen?: boolean } = {}) {
  if (options.profile) localStorage.setItem("tolvo-wrenly-keymap", options.profile);
  const { store } = makeStore({ timeline: options.timeline ?? "V1: A0-48", services: realCommands });
  if (options.readOnly) store.setReadOnly(true);
  if (options.sourceOpen) store.source.assetId = () => "asset-m";
  const [busy, setBusy] = createSignal(options.busy ?? false);
  const run = vi.fn();
  render(() => <WrenlyWorkspace store={store} assistant hostExport={{ run, busy }} fetch={refused} />);
  return { store, run, setBusy };
}

const headerButtons = () =>
  [...document.querySelectorAll("[data-testid=workspace-header] button")].map((b) => b.getAttribute("aria-label") ?? b.textContent);

describe("workspace header", () => {
  it.each([
    ["finalcut", ["Position"], ["Splice", "Overwrite"]],
    ["avid", ["Splice", "Overwrite"], ["Position"]],
    ["premiere", [], ["Position", "Splice", "Overwrite"]],
    ["resolve", [], ["Position", "Splice", "Overwrite"]],
  ])("with the %s personality shows %j and not %j", (profile, shown, absent) => {
    mount({ profile });
    const labels = headerButtons();
    for (const l of shown) expect(labels).toContain(l);
    for (const l of absent) expect(labels).not.toContain(l);
  });

  it("hides the editing tools while read-only and keeps viewing, export and toggles", () => {
    mount({ readOnly: true, profile: "finalcut" });
    expect(screen.getByText("View only")).toBeTruthy();
    expect(headerButtons().filter((l) => l !== "Send to…▾")).toEqual([
      "Select",
      "Snap",
      "Export MP4",
      "Still",
      "Inspector",
      "Deliverables",
      "Assistant",
      "Settings",
    ]);
  });

  it("disables Export MP4 for an empty sequence and reads Rendering… while the host export runs", () => {
    const empty = mount({ timeline: "V1:" });
    expect((screen.getByRole("button", { name: "Export MP4" }) as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    const { run, setBusy } = mount();
    fireEvent.click(screen.getByRole("button", { name: "Export MP4" }));
    expect(run).toHaveBeenCalledTimes(1);
    setBusy(true);
    const button = screen.getByRole("button", { name: "Rendering…" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    void empty;
  });

  it("has the settings dialog's code loaded once the first frame is on screen, so it opens with its tabs at once", async () => {
    mount();
    // The first frame is on screen when the next one begins.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0))));
    // The workspace's own load of the module has settled by the time this one has.
    await import("./settings/SettingsDialog");
    await new Promise((r) => setTimeout(r, 0));
    fireEvent.click(screen.getByTestId("open-settings"));
    const dialog = document.querySelector("[role=dialog][aria-label=Settings]");
    expect(dialog?.textContent).toContain("Workspace");
  });

  // [prefs, Select's contents, Export MP4's contents]: Select has a shortcut, Export has none.
  // With shortcuts alone a button that has none shows its label, not an empty pill.
  it.each([
    [
      { showIcons: false, showLabels: false, showKeys: true },
      { icon: false, text: "V" },
      { icon: false, text: "Export MP4" },
    ],
    [
      { showIcons: true, showLabels: false, showKeys: true },
      { icon: true, text: "V" },
      { icon: true, text: "" },
    ],
    [
      { showIcons: false, showLabels: true, showKeys: false },
      { icon: false, text: "Select" },
      { icon: false, text: "Export MP4" },
    ],
    [
      { showIcons: true, showLabels: true, showKeys: true },
      { icon: true, text: "SelectV" },
      { icon: true, text: "Export MP4" },
    ],
  ])("with toolbar preferences %j draws Select as %j and Export MP4 as %j", (prefs, select, exportButton) => {
    localStorage.setItem("tolvo-wrenly-toolbar", JSON.stringify({ ...prefs, hidden: [] }));
    mount();
    for (const [name, want] of [
      ["Select", select],
      ["Export MP4", exportButton],
    ] as const) {
      const button = screen.getByRole("button", { name });
      expect({ icon: !!button.querySelector("svg"), text: button.textContent }).toEqual(want);
      expect(button.title).not.toBe("");
    }
  });

  it("toggles a panel open and keeps a hidden item's shortcut working", () => {
    localStorage.setItem("tolvo-wrenly-toolbar", JSON.stringify({ showIcons: true, showLabels: true, showKeys: true, hidden: ["snap"] }));
    const { store } = mount();
    expect(headerButtons()).not.toContain("Snap");
    const before = store.snapping();
    fireEvent.keyDown(window, { key: "s", code: "KeyS" });
    expect(store.snapping()).toBe(!before);
    expect(document.querySelector("[data-region=color]")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Inspector" }));
    expect(document.querySelector("[data-region=color]")).not.toBeNull();
  });
});

describe("workspace regions", () => {
  const drag = (testId: string, dx: number, dy = 0) => {
    const bar = screen.getByTestId(testId);
    fireEvent.pointerDown(bar, { clientX: 100, clientY: 100 });
    fireEvent.pointerMove(window, { clientX: 100 + dx / 2, clientY: 100 + dy / 2 });
    fireEvent.pointerMove(window, { clientX: 100 + dx, clientY: 100 + dy });
    fireEvent.pointerUp(window);
  };

  it("stops the bin at its widest and writes the layout once, at release", () => {
    mount();
    const writes = vi.spyOn(Storage.prototype, "setItem");
    const bar = screen.getByTestId("split-bin");
    fireEvent.pointerDown(bar, { clientX: 100, clientY: 0 });
    fireEvent.pointerMove(window, { clientX: 400, clientY: 0 });
    fireEvent.pointerMove(window, { clientX: 2000, clientY: 0 });
    expect(writes.mock.calls.filter(([k]) => k === LAYOUT_STORAGE_KEY)).toHaveLength(0);
    expect((document.querySelector("[data-region=bin]") as HTMLElement).style.width).toBe("560px");
    fireEvent.pointerUp(window);
    expect(writes.mock.calls.filter(([k]) => k === LAYOUT_STORAGE_KEY)).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(LAYOUT_STORAGE_KEY)!).sizes.binWidth).toBe(560);
  });

  const grow = (region: string) => (document.querySelector(`[data-region=${region}]`) as HTMLElement | null)?.style.flexGrow;

  it("gives the program monitor the whole row without a source, and shares it by the split with one", () => {
    mount();
    expect(grow("source")).toBeUndefined();
    expect(screen.queryByTestId("split-monitors")).toBeNull();
    expect(grow("program")).toBe("1");
    cleanup();
    mount({ sourceOpen: true });
    expect([grow("source"), grow("program")]).toEqual(["500", "500"]);
    expect(screen.getByTestId("split-monitors")).toBeTruthy();
    cleanup();
    localStorage.setItem(
      LAYOUT_STORAGE_KEY,
      JSON.stringify({ v: 1, kind: "splicewright-layout", panels: {}, sizes: { binWidth: 256, monitorSplit: 0.2, timelineHeight: 280 } }),
    );
    mount({ sourceOpen: true });
    expect([grow("source"), grow("program")]).toEqual(["200", "800"]);
    drag("split-timeline", 0, -40);
    expect((document.querySelector("[data-region=bottom]") as HTMLElement).style.height).toBe("320px");
  });
});

describe("panels across a project change", () => {
  it("keeps every open panel's content mounted when the project or the read-only state changes", () => {
    localStorage.setItem(
      LAYOUT_STORAGE_KEY,
      JSON.stringify({
        v: 1,
        kind: "splicewright-layout",
        panels: { color: { mode: "docked", x: 0, y: 0, open: true }, assistant: { mode: "docked", x: 0, y: 0, open: true } },
      }),
    );
    const { store } = makeStore({ timeline: "V1: A0-48", services: realCommands });
    const [projectId, setProjectId] = createSignal<string | undefined>(undefined);
    render(() => <WrenlyWorkspace store={store} assistant projectId={projectId()} fetch={refused} />);
    const contents = () =>
      [...document.querySelectorAll("section[data-panel]")]
        .filter((p) => (PANEL_IDS as readonly string[]).includes(p.getAttribute("data-panel")!))
        .map((p) => [p.getAttribute("data-panel"), p.children[1]?.firstElementChild] as const);
    const canvas = screen.getByTestId("program-canvas");
    const before = contents();
    expect(before.map(([id]) => id)).toEqual(["bin", "program", "color", "assistant", "timeline"]);
    setProjectId("p1");
    setProjectId("p2");
    store.setReadOnly(true);
    store.setReadOnly(false);
    expect(contents()).toEqual(before);
    for (const [i, [id, el]] of contents().entries()) expect([id, el === before[i][1]]).toEqual([id, true]);
    expect(screen.getByTestId("program-canvas")).toBe(canvas);
  });
});

describe("reload from server", () => {
  function conflicted(dirty: boolean) {
    const { store } = makeStore({ timeline: "V1: A0-48" });
    const s = store;
    const opened: string[] = [];
    Object.assign(s, { activeSequenceId: () => "seq1", openSequence: async (id: string) => void opened.push(id) });
    vi.spyOn(s.session, "isDirty").mockReturnValue(dirty);
    return { s, opened };
  }

  it("asks first with unsaved changes and keeps them when declined", async () => {
    const { s, opened } = conflicted(true);
    const ask = vi.fn(async () => false);
    await reloadFromServer(s, ask);
    expect(ask).toHaveBeenCalledWith(RELOAD_QUESTION);
    expect(opened).toEqual([]);
    await reloadFromServer(s, async () => true);
    expect(opened).toEqual(["seq1"]);
  });

  it("reloads at once without unsaved changes, and does nothing without an active sequence", async () => {
    const { s, opened } = conflicted(false);
    const ask = vi.fn(async () => true);
    await reloadFromServer(s, ask);
    expect(ask).not.toHaveBeenCalled();
    expect(opened).toEqual(["seq1"]);
    (s as unknown as { activeSequenceId: () => null }).activeSequenceId = () => null;
    await reloadFromServer(s as NleStore as never, ask);
    expect(opened).toEqual(["seq1"]);
  });
});
