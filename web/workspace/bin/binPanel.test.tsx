// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { storeInternals, type NleStore } from "../../store";
import { BinPanel, type BinPanelProps, type BinSequence } from "./BinPanel";
import { assetRowTitle, clickSelection, cutTitle } from "./binPanelModel";
import { addBinFolder, emptyBinState, type BinState } from "../../model/binState";
import { binRecord, fillBin } from "../testing/binFixture";
import { panelStore } from "../testing/panelStore";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

function setup(options: { folders?: BinState; sequences?: BinSequence[]; extra?: Partial<BinPanelProps> } = {}) {
  const made = panelStore("V1: A0-48");
  const store = made.store as NleStore;
  fillBin(store, made.world.resolver(), [binRecord("a"), binRecord("b"), binRecord("c"), binRecord("d")]);
  if (options.folders) store.updateBinFolders(options.folders);
  const calls: unknown[][] = [];
  const log =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push([name, ...args]);
  const [sequences] = createSignal(options.sequences ?? []);
  const props: BinPanelProps = {
    store,
    onImport: log("import"),
    onSelect: (id) => {
      calls.push(["select", id]);
      store.selectBinAsset(id);
    },
    onOpenSource: log("source"),
    applyFolders: (s) => store.updateBinFolders(s),
    renameAsset: (id, label) => store.renameBinAsset(id, label),
    setLabelColor: (ids, label) => {
      calls.push(["label", ids, label]);
      store.setBinLabelColor(ids, label);
    },
    removeAssets: log("remove"),
    sequences,
    activeSequenceId: () => "s1",
    ...options.extra,
  };
  render(() => <BinPanel {...props} />);
  return { ...made, store, calls };
}

const row = (id: string) => document.querySelector(`[data-bin-asset='${id}']`) as HTMLElement;
const folderRow = (id: string) => document.querySelector(`[data-folder-row][data-bin-folder='${id}']`) as HTMLElement;
const rowIds = () =>
  [...document.querySelectorAll("[data-bin-asset], [data-folder-row], [data-bin-sequence]")].map(
    (r) => r.getAttribute("data-bin-asset") ?? r.getAttribute("data-bin-sequence") ?? `folder:${r.getAttribute("data-bin-folder")}`,
  );
const title = (id: string) => row(id).querySelector("span[title]") as HTMLElement;
const list = () => document.querySelector("[data-bin-list]") as HTMLElement;
const panel = () => document.querySelector("[data-panel='bin']") as HTMLElement;

const twoFolders = () => {
  let s = addBinFolder(emptyBinState(), "f1", "Interviews");
  s = addBinFolder(s, "f2", "B-roll");
  return { ...s, assignments: { b: "f1", c: "f1", "seq:s2": "f2" } };
};

describe("click selection", () => {
  const base = { shift: false, mod: false, detail: 1, selectedBinId: null, renamePending: false, visible: ["a", "b", "c", "d"] };
  it.each([
    ["a plain click selects alone", { multi: new Set<string>(), anchor: null }, { id: "b" }, ["b"], "b", "b"],
    ["again on the selected asset deselects", { multi: new Set(["b"]), anchor: "b" }, { id: "b", selectedBinId: "b" }, [], null, null],
    [
      "a pending rename keeps it selected",
      { multi: new Set(["b"]), anchor: "b" },
      { id: "b", selectedBinId: "b", renamePending: true },
      ["b"],
      "b",
      "b",
    ],
    [
      "Shift without an anchor selects alone",
      { multi: new Set<string>(), anchor: null },
      { id: "c", shift: true, selectedBinId: "c" },
      ["c"],
      "c",
      "c",
    ],
    [
      "Shift takes the range, keeping the anchor",
      { multi: new Set(["d"]), anchor: "d" },
      { id: "b", shift: true },
      ["b", "c", "d"],
      "d",
      "b",
    ],
    ["Shift to a hidden asset falls through", { multi: new Set(["a"]), anchor: "a" }, { id: "x", shift: true }, ["x"], "x", "x"],
    ["Ctrl toggles", { multi: new Set(["a", "b"]), anchor: "a" }, { id: "b", mod: true, selectedBinId: "a" }, ["a"], "b", "b"],
  ])("%s", (_name, state, input, multi, anchor, select) => {
    const out = clickSelection(state, { ...base, ...input });
    expect([[...out.multi], out.anchor, out.select]).toEqual([multi, anchor, select]);
  });

  it("titles name the platform's keys", () => {
    expect(assetRowTitle({ apple: false })).toBe(
      "Click to select, click again to deselect (Ctrl multi, Shift range) · click the title again to rename · double-click for the source monitor · drag onto a bin or the timeline · Ctrl+X/Ctrl+V to cut into the targeted bin · Delete removes",
    );
    expect(cutTitle({ apple: true })).toBe("⌘V pastes into the targeted bin · Esc cancels");
    expect(assetRowTitle({ apple: true })).toContain("⌘X/⌘V to cut into the targeted bin · ⌫ removes");
  });
});

describe("BinPanel", () => {
  it("orders sequences, clips and ranked takes under their folders, with counts and sequence markers", () => {
    const made = setup({
      folders: twoFolders(),
      sequences: [
        { id: "s1", name: "Assembly", durationFrames: 480 },
        { id: "s2", name: "Trailer", durationFrames: 96 },
      ],
    });
    expect(rowIds()).toEqual(["folder:f2", "s2", "folder:f1", "b", "c", "s1", "a", "d"]);
    expect([...document.querySelectorAll("[title='Clips filed directly in this bin']")].map((b) => b.textContent)).toEqual(["1", "2"]);
    made.store.runOps([{ name: "add_marker", args: { frame: 12, label: "" } }]);
    const toggle = screen.getByTitle("Show this sequence's markers");
    expect(toggle.textContent).toBe("▸ 1 marker");
    fireEvent.click(toggle);
    const marker = document.querySelector("[data-bin-marker]") as HTMLElement;
    expect(marker.textContent).toBe("Marker 112");
    fireEvent.click(folderRow("f1").querySelector("button[aria-expanded]")!);
    expect(rowIds()).toEqual(["folder:f2", "s2", "folder:f1", "s1", "a", "d"]);
    expect(document.querySelector("[data-bin-sequence='s1']")!.textContent).toContain("Sequence · 480 frames");
  });

  it("a Shift range skips collapsed content; the title click renames after 300 ms; a double-click opens instead", () => {
    vi.useFakeTimers();
    const { calls, store } = setup({ folders: twoFolders() });
    fireEvent.click(folderRow("f1").querySelector("button[aria-expanded]")!);
    fireEvent.click(row("a"));
    fireEvent.click(row("d"), { shiftKey: true });
    expect(calls).toEqual([
      ["select", "a"],
      ["select", "d"],
    ]);
    expect([row("a"), row("d")].every((r) => r.classList.contains("bg-accent-20"))).toBe(true);
    fireEvent.click(row("d"));
    calls.length = 0;
    fireEvent.click(title("d"), { detail: 1 });
    expect(screen.queryByRole("textbox")).toBeNull();
    vi.advanceTimersByTime(300);
    const field = screen.getByRole("textbox", { name: "Clip name" }) as HTMLInputElement;
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.blur(field);
    expect(store.bin().find((e) => e.record.assetId === "d")!.record.label).toBe("Clip d");
    calls.length = 0;
    // A double-click: the first click arms the rename, the second keeps the selection, the double-click opens.
    fireEvent.click(title("d"), { detail: 1 });
    fireEvent.click(title("d"), { detail: 2 });
    fireEvent.dblClick(row("d"));
    vi.advanceTimersByTime(400);
    expect(screen.queryByRole("textbox")).toBeNull();
    expect(calls).toEqual([
      ["select", "d"],
      ["select", "d"],
      ["source", "d"],
    ]);
    fireEvent.keyDown(panel(), { key: "F2" });
    const f2 = screen.getByRole("textbox", { name: "Clip name" }) as HTMLInputElement;
    fireEvent.input(f2, { target: { value: "  Wide  " } });
    fireEvent.keyDown(f2, { key: "Delete" });
    fireEvent.blur(f2);
    expect(store.bin().find((e) => e.record.assetId === "d")!.record.label).toBe("Wide");
    expect(calls.filter((c) => c[0] === "remove")).toEqual([]);
  });

  it("a hand drag starts on the second move past 5 px, files onto a folder, and hands drops outside to the element under the pointer", () => {
    const { store } = setup({ folders: twoFolders() });
    const outside = document.createElement("div");
    document.body.append(outside);
    const received: unknown[] = [];
    outside.addEventListener("tolvo-bin-hand-drop", (e) => received.push((e as CustomEvent).detail));
    let under: Element = folderRow("f2");
    document.elementFromPoint = () => under;

    fireEvent.click(row("a"));
    fireEvent.click(row("d"), { ctrlKey: true });
    fireEvent.pointerDown(row("a"), { button: 0, clientX: 10, clientY: 10 });
    fireEvent.pointerMove(window, { clientX: 14, clientY: 13 });
    fireEvent.pointerMove(window, { clientX: 20, clientY: 10 });
    expect(screen.queryByTestId("bin-ghost")).toBeNull();
    fireEvent.pointerMove(window, { clientX: 30, clientY: 12 });
    expect(screen.getByTestId("bin-ghost").textContent).toBe("2 clips");
    expect(folderRow("f2").className).toContain("bg-accent-35");
    fireEvent.pointerUp(window, { clientX: 30, clientY: 12 });
    expect(store.binFolders().assignments).toEqual({ b: "f1", c: "f1", "seq:s2": "f2", a: "f2", d: "f2" });
    expect(screen.queryByTestId("bin-ghost")).toBeNull();

    under = outside;
    fireEvent.pointerDown(row("b"), { button: 0, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(window, { clientX: 0, clientY: 9 });
    fireEvent.pointerMove(window, { clientX: 0, clientY: 20 });
    expect(screen.getByTestId("bin-ghost").textContent).toBe("Clip b");
    fireEvent.pointerUp(window, { clientX: 300, clientY: 200 });
    expect(received).toEqual([{ assetIds: ["b"], clientX: 300, clientY: 200 }]);

    // A press that never passes the second move stays a click.
    fireEvent.pointerDown(row("c"), { button: 0, clientX: 0, clientY: 0 });
    fireEvent.pointerMove(window, { clientX: 7, clientY: 0 });
    fireEvent.pointerUp(window, { clientX: 7, clientY: 0 });
    expect(received).toHaveLength(1);
    expect(store.binFolders().assignments.c).toBe("f1");
    outside.remove();
  });

  it("HTML drops file the JSON ids, ignore bad data, and pass files on; read-only files nothing", () => {
    const onFileDrop = vi.fn();
    const { store } = setup({ folders: twoFolders(), extra: { onFileDrop } });
    const drop = (target: Element, data: Record<string, string>, files: File[] = []) =>
      fireEvent.drop(target, { dataTransfer: { getData: (t: string) => data[t] ?? "", types: Object.keys(data), files } });
    drop(folderRow("f2"), { "text/tolvo-assets": '["a","d"]' });
    drop(row("b"), { "text/tolvo-assets": '["c"' });
    drop(row("b"), { "text/tolvo-assets": '["seq:s2"]' });
    expect(store.binFolders().assignments).toEqual({ b: "f1", c: "f1", "seq:s2": "f1", a: "f2", d: "f2" });
    const file = new File(["x"], "x.mp4");
    drop(list(), {}, [file]);
    expect(onFileDrop).toHaveBeenCalledWith([file]);
    store.setReadOnly(true);
    drop(list(), { "text/tolvo-assets": '["a"]' });
    drop(list(), {}, [file]);
    expect(store.binFolders().assignments.a).toBe("f2");
    expect(onFileDrop).toHaveBeenCalledTimes(1);
  });

  it("cut and paste into the targeted bin, delete, and Escape, only while the panel has the focus", () => {
    const { store, calls } = setup({ folders: twoFolders() });
    fireEvent.click(row("a"));
    const leaked = vi.fn();
    window.addEventListener("keydown", leaked);
    fireEvent.pointerDown(row("a"));
    expect(document.activeElement).toBe(panel());
    fireEvent.keyDown(panel(), { key: "x", ctrlKey: true });
    expect(screen.getByText("1 cut").title).toBe("Ctrl+V pastes into the targeted bin · Esc cancels");
    expect(row("a").classList.contains("opacity-40")).toBe(true);
    fireEvent.click(folderRow("f1").querySelector("button[aria-expanded]")!);
    fireEvent.click(folderRow("f1"));
    fireEvent.keyDown(panel(), { key: "v", ctrlKey: true });
    expect(store.binFolders().assignments.a).toBe("f1");
    expect(rowIds()).toContain("a");
    expect(screen.queryByText("1 cut")).toBeNull();
    fireEvent.keyDown(panel(), { key: "Delete" });
    expect(calls.at(-1)).toEqual(["remove", ["a"]]);
    fireEvent.keyDown(panel(), { key: "x", metaKey: true });
    fireEvent.keyDown(panel(), { key: "Escape" });
    expect(screen.queryByText("1 cut")).toBeNull();
    expect(leaked).not.toHaveBeenCalled();
    fireEvent.keyDown(panel(), { key: "j" });
    fireEvent.keyDown(panel(), { key: "Escape" });
    expect(leaked).toHaveBeenCalledTimes(2);
    store.setReadOnly(true);
    fireEvent.keyDown(panel(), { key: "Delete" });
    window.removeEventListener("keydown", leaked);
    expect(leaked).toHaveBeenCalledTimes(3);
    expect(calls.filter((c) => c[0] === "remove")).toHaveLength(1);
    fireEvent.pointerDown(folderRow("f1"));
    expect(folderRow("f1").textContent).toContain("Interviews");
  });

  it("with nothing selected or cut, Delete, Backspace and Ctrl+V stay in the bin", () => {
    const { calls } = setup();
    const leaked = vi.fn();
    window.addEventListener("keydown", leaked);
    fireEvent.pointerDown(list());
    expect(document.activeElement).toBe(panel());
    for (const init of [{ key: "Delete" }, { key: "Backspace" }, { key: "v", ctrlKey: true }, { key: "V", metaKey: true }]) {
      const ev = new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true });
      panel().dispatchEvent(ev);
      expect(ev.defaultPrevented, init.key).toBe(true);
    }
    fireEvent.keyDown(panel(), { key: "Delete", ctrlKey: true });
    window.removeEventListener("keydown", leaked);
    expect(leaked).toHaveBeenCalledTimes(1);
    expect(calls.filter((c) => c[0] === "remove")).toEqual([]);
  });

  it("the label menu colours the whole multi-selection, clears a colour they all have, and closes on a press outside", () => {
    const { calls } = setup();
    fireEvent.click(row("a"));
    fireEvent.click(row("b"), { ctrlKey: true });
    const labelButton = (id: string) => row(id).querySelector("[data-label-button]") as HTMLButtonElement;
    expect(labelButton("a").title).toBe("Set a label color (tints this clip on the timeline)");
    fireEvent.click(labelButton("a"));
    fireEvent.click(screen.getByRole("button", { name: "Rose" }));
    expect(labelButton("b").title).toBe("Label: Rose — click to change or clear");
    fireEvent.click(labelButton("b"));
    expect(screen.getByRole("button", { name: "Rose" }).classList.contains("border-white")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Rose" }));
    fireEvent.click(labelButton("c"));
    fireEvent.click(screen.getByRole("button", { name: "No label" }));
    fireEvent.click(labelButton("c"));
    fireEvent.pointerDown(list());
    expect(document.querySelector("[data-label-menu]")).toBeNull();
    expect(calls.filter((c) => c[0] === "label")).toEqual([
      ["label", ["a", "b"], "rose"],
      ["label", ["a", "b"], null],
      ["label", ["c"], null],
    ]);
  });

  it("new bins land in the targeted bin and start renaming; deleting the targeted bin untargets it", () => {
    const { store } = setup({ folders: twoFolders() });
    fireEvent.click(folderRow("f2"));
    fireEvent.click(screen.getByRole("button", { name: "＋ Bin" }));
    const created = store.binFolders().folders.find((f) => f.name === "New Bin")!;
    expect(created.parentId).toBe("f2");
    const field = screen.getByRole("textbox", { name: "Bin name" }) as HTMLInputElement;
    fireEvent.input(field, { target: { value: "Selects" } });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.blur(field);
    expect(store.binFolders().folders.find((f) => f.id === created.id)!.name).toBe("Selects");
    fireEvent.click(folderRow("f2").querySelector("[title='Delete bin (contents move up)']")!);
    expect(store.binFolders().folders.map((f) => [f.id, f.parentId])).toEqual([
      ["f1", null],
      [created.id, null],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "＋ Bin" }));
    expect(store.binFolders().folders.at(-1)!.parentId).toBeNull();
  });

  it("badges, backup candidates, the view choice and read-only", () => {
    const onBackup = vi.fn();
    const made = setup({ extra: { onBackup, reconnectAsset: vi.fn() } });
    const { store, world } = made;
    world.resolver().entries.get("a")!.availability = "needs-permission";
    world.resolver().entries.get("b")!.availability = "offline";
    fillBin(
      store,
      world.resolver(),
      [
        binRecord("p", { origin: { kind: "project-media", mediaId: "m1" }, projectMediaId: "m1" }),
        binRecord("k", { projectMediaId: "m2" }),
      ],
      { p: "fetching" },
    );
    // A backed-up file missing on this disk plays the project's copy, and says so.
    world.resolver().entries.set("k", { ...world.resolver().entries.get("k")!, bytes: new Blob([]), fromBackup: true });
    storeInternals(store).syncBin();
    expect(row("a").textContent).toContain("reconnect");
    expect(row("b").textContent).toContain("offline");
    expect(row("p").textContent).toContain("on project");
    expect(row("p").textContent).not.toContain("fetching");
    const copy = within(row("k")).getByText("project copy");
    expect(copy.title).toBe("The file on this disk is missing or changed — this clip plays its backup copy on the project");
    expect(row("k").textContent).not.toContain("on project");
    const backup = screen.getByRole("button", { name: "☁ Back up 4" });
    expect(backup.title).toBe(
      "Copy all 4 local clips to the project's storage, so this sequence can be cut on the website or another machine. Select clips first to send only those.",
    );
    fireEvent.click(row("c"));
    fireEvent.click(screen.getByRole("button", { name: "☁ Back up 1" }));
    expect(onBackup).toHaveBeenCalledWith(["c"]);
    fireEvent.click(screen.getByTitle("Thumbnail view"));
    expect(localStorage.getItem("tolvo-wrenly-bin-view")).toBe("thumbs");
    expect(row("c").style.paddingLeft).toBe("");
    store.setReadOnly(true);
    for (const name of ["＋ Bin", "Import", "☁ Back up 1"]) expect(screen.queryByRole("button", { name })).toBeNull();
    expect((row("c").querySelector("[data-label-button]") as HTMLButtonElement).disabled).toBe(true);
    expect(row("c").getAttribute("draggable")).toBe("false");
  });

  it("empty bins invite an import, which a double-click on the empty area starts", () => {
    const made = panelStore();
    render(() => (
      <BinPanel
        store={made.store}
        onImport={() => void calls.push("import")}
        onSelect={() => {}}
        onOpenSource={() => {}}
        applyFolders={() => {}}
        renameAsset={() => {}}
        setLabelColor={() => {}}
        removeAssets={() => {}}
      />
    ));
    const calls: string[] = [];
    expect(list().textContent).toBe("Drop footage here, or hit Import.");
    fireEvent.dblClick(list());
    expect(calls).toEqual(["import"]);
    made.store.setReadOnly(true);
    expect(list().textContent).toBe("Nothing in this bin.");
    fireEvent.dblClick(list());
    expect(calls).toEqual(["import"]);
  });
});
