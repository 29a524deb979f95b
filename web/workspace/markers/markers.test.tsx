// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Marker } from "../../model";
import { storeInternals } from "../../store";
import { MarkerEditor } from "./MarkerEditor";
import { MarkersPanel } from "./MarkersPanel";
import type { NleStore } from "../../store";
import type { ExportProgress } from "../../export/runExport";
import { panelStore } from "../testing/panelStore";
import type { ToastMessage } from "../../telemetry/toasts";

const toasts: ToastMessage[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail);
beforeEach(() => {
  toasts.length = 0;
  window.addEventListener("tolvo-toast", onToast);
});
afterEach(() => {
  cleanup();
  window.removeEventListener("tolvo-toast", onToast);
});

function withMarkers(markers: Marker[]) {
  const made = panelStore("V1: A0-100");
  made.store.session.doc.markers.push(...markers);
  storeInternals(made.store).documentChanged();
  const store = made.store;
  const [exporting, setExporting] = createSignal<ExportProgress | null>(null);
  const stills = vi.fn(async () => {});
  Object.assign(store, { exporting, exportStillFrames: stills });
  return { ...made, store, stills, setExporting };
}

const mk = (id: string, frame: number, label = "", color = "#FFC53D"): Marker => ({ id, frame, label, color });
const rows = () => [...document.querySelectorAll("[data-marker]")].map((r) => r.textContent);

describe("MarkersPanel", () => {
  it("lists by frame then id, highlights markers under the playhead, and freezes them to stills", () => {
    const { store, stills, setExporting } = withMarkers([mk("b", 24, "Beat"), mk("c", 48), mk("a", 24, " ")]);
    render(() => <MarkersPanel store={store} hintFor={() => "M"} />);
    expect(rows()).toEqual(["Marker 100:00:01:00◳✎✕", "Beat00:00:01:00◳✎✕", "Marker 300:00:02:00◳✎✕"]);
    store.scrubTo(24);
    const lit = [...document.querySelectorAll("[data-marker]")].map((r) => r.classList.contains("bg-accent-15"));
    expect(lit).toEqual([true, true, false]);
    fireEvent.click(screen.getByRole("button", { name: "◳ Stills" }));
    expect(stills).toHaveBeenLastCalledWith({ frames: [24, 24, 48], labels: ["Marker 1", "Beat", "Marker 3"] });
    fireEvent.click(screen.getAllByTitle("Freeze this frame to an image")[2]);
    expect(stills).toHaveBeenLastCalledWith({ frames: [48], labels: ["Marker 3"] });
    expect(stills).toHaveBeenCalledTimes(2);
    setExporting({ phase: "video", frame: 0, totalFrames: 3, label: "" });
    expect((screen.getByRole("button", { name: "◳ Stills" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(document.querySelector("[data-marker='c']")!);
    expect(store.playhead()).toBe(48);
    fireEvent.dblClick(document.querySelector("[data-marker='c']")!);
    expect(store.editingMarkerId()).toBe("c");
  });

  it("deletes a row's marker without moving the playhead; Add and Clear go through the commands", () => {
    const { store, world } = withMarkers([mk("a", 10), mk("b", 30)]);
    render(() => <MarkersPanel store={store} hintFor={() => "M"} />);
    fireEvent.click(screen.getAllByTitle("Delete this marker")[1]);
    expect(store.session.doc.markers.map((m) => m.id)).toEqual(["a"]);
    expect(store.playhead()).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "+ Add" }));
    fireEvent.click(screen.getByRole("button", { name: "Clear" }));
    expect(world.dispatched).toEqual(["timeline:add-marker", "timeline:clear-markers"]);
    expect(screen.getByRole("button", { name: "+ Add" }).title).toBe("Add a marker at the playhead (M)");
  });

  it.each([
    ["with a shortcut", "M", false, "No markers — press M to drop one.", "Add a marker at the playhead (M)"],
    ["without a shortcut", "", false, "No markers — press Add to drop one.", "Add a marker at the playhead"],
    ["read-only", "M", true, "No markers.", null],
  ])("empty, %s", (_name, hint, readOnly, text, addTitle) => {
    const { store } = withMarkers([]);
    store.setReadOnly(readOnly);
    render(() => <MarkersPanel store={store} hintFor={() => hint} />);
    expect(screen.getByText((_c, el) => el?.tagName === "P").textContent).toBe(text);
    expect(screen.queryByRole("button", { name: "+ Add" })?.title ?? null).toBe(addTitle);
  });

  it("read-only keeps stills but drops editing and the rename hint", () => {
    const { store } = withMarkers([mk("a", 10)]);
    store.setReadOnly(true);
    render(() => <MarkersPanel store={store} hintFor={() => "M"} />);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["◳ Stills", "◳"]);
    expect((document.querySelector("[data-marker]") as HTMLElement).title).toBe("Click to move the playhead here");
    fireEvent.dblClick(document.querySelector("[data-marker]")!);
    expect(store.editingMarkerId()).toBeNull();
  });

  it("a stored colour that is not #RRGGBB draws in the default colour", () => {
    const { store } = withMarkers([mk("a", 1, "", "red;background-image:url(x)"), mk("b", 2, "", "#00ff00")]);
    render(() => <MarkersPanel store={store} hintFor={() => ""} />);
    const swatches = [...document.querySelectorAll("[data-marker] span[style]")].map((s) => (s as HTMLElement).style.backgroundColor);
    expect(swatches).toEqual(["rgb(255, 197, 61)", "rgb(0, 255, 0)"]);
  });
});

describe("MarkerEditor", () => {
  const open = (markers: Marker[], id: string) => {
    const made = withMarkers(markers);
    render(() => <MarkerEditor store={made.store} />);
    made.store.setEditingMarker(id);
    return made;
  };
  const name = () => screen.getByRole("textbox") as HTMLInputElement;
  const label = (store: NleStore, id: string) => store.session.doc.markers.find((m) => m.id === id)?.label;

  it("Escape closes without saving; the backdrop and Enter save what was typed", () => {
    const { store } = open([mk("a", 10, "Old")], "a");
    expect(name().value).toBe("Old");
    const field = name();
    fireEvent.input(field, { target: { value: "New" } });
    fireEvent.keyDown(field, { key: "Escape" });
    // The blur that follows the closing finds no marker being edited.
    fireEvent.blur(field);
    expect([store.editingMarkerId(), label(store, "a")]).toEqual([null, "Old"]);
    expect(screen.queryByRole("dialog")).toBeNull();

    store.setEditingMarker("a");
    fireEvent.input(name(), { target: { value: "Typed" } });
    fireEvent.pointerDown(document.querySelector("[data-marker-editor]")!);
    expect([store.editingMarkerId(), label(store, "a")]).toEqual([null, "Typed"]);

    store.setEditingMarker("a");
    fireEvent.input(name(), { target: { value: "" } });
    fireEvent.keyDown(name(), { key: "Enter" });
    expect([store.editingMarkerId(), label(store, "a")]).toEqual([null, ""]);
  });

  it("keys stop in the dialog and presses inside the box do not close it", () => {
    const { store } = open([mk("a", 10)], "a");
    const reached = vi.fn();
    window.addEventListener("keydown", reached);
    fireEvent.keyDown(name(), { key: "m" });
    fireEvent.pointerDown(screen.getByRole("dialog"));
    window.removeEventListener("keydown", reached);
    expect(reached).not.toHaveBeenCalled();
    expect(store.editingMarkerId()).toBe("a");
  });

  it("an imported colour shows its own line until a swatch replaces it; the current colour outlines its swatch", () => {
    const { store, sent } = open([mk("a", 10, "", "#00FF00"), mk("b", 20, "", "#ffc53d")], "a");
    expect(screen.getByTestId("imported-color").textContent).toBe("Imported color #00FF00");
    expect(screen.getAllByRole("button").filter((b) => b.classList.contains("border-white"))).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Blue" }));
    expect(store.session.doc.markers[0].color).toBe("#4096FF");
    expect(screen.queryByTestId("imported-color")).toBeNull();
    expect(store.editingMarkerId()).toBe("a");

    store.setEditingMarker("b");
    expect(screen.getByRole("button", { name: "Yellow" }).classList.contains("border-white")).toBe(true);
    sent.length = 0;
    fireEvent.click(screen.getByRole("button", { name: "Yellow" }));
    expect(sent).toEqual([]);
  });

  it("Delete marker closes; a marker that undo took away is not shown; failures show their message", () => {
    const { store } = open([mk("a", 10)], "a");
    store.runOps([{ name: "add_marker", args: { frame: 40, label: "Late" } }]);
    const late = store.session.doc.markers.find((m) => m.label === "Late")!.id;
    fireEvent.click(screen.getByRole("button", { name: "Delete marker" }));
    expect([store.editingMarkerId(), store.session.doc.markers.length]).toEqual([null, 1]);

    store.setEditingMarker(late);
    expect(screen.getByRole("dialog")).toBeTruthy();
    store.undo(); // the deletion of "a"
    store.undo(); // the addition of "Late"
    expect(screen.queryByRole("dialog")).toBeNull();

    store.setEditingMarker("a");
    store.session.setReadOnly(true);
    fireEvent.click(screen.getByRole("button", { name: "Red" }));
    expect(toasts.map((t) => t.type)).toEqual(["error"]);
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});
