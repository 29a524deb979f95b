// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DeliverablesPanel } from "./DeliverablesPanel";
import type { ExportProgress } from "../../export/runExport";
import { panelStore } from "../testing/panelStore";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function setup(options: { host?: boolean } = {}) {
  const made = panelStore("V1: A0-48");
  const store = made.store;
  const [exporting, setExporting] = createSignal<ExportProgress | null>(null);
  const calls: unknown[][] = [];
  const rec =
    (name: string) =>
    async (...args: unknown[]) =>
      void calls.push([name, ...args]);
  Object.assign(store, {
    exporting,
    exportMovie: rec("exportMovie"),
    exportAllDeliverables: rec("exportAllDeliverables"),
    exportStillFrames: rec("exportStillFrames"),
    cancelExport: () => void calls.push(["cancelExport"]),
  });
  const [hostBusy, setHostBusy] = createSignal(false);
  const host = options.host ? { run: () => void calls.push(["host"]), busy: hostBusy } : undefined;
  render(() => <DeliverablesPanel store={store} hostExport={host} />);
  made.sent.length = 0;
  return { ...made, store, calls, setExporting, setHostBusy };
}

const choose = (label: string) => {
  fireEvent.click(screen.getByRole("button", { name: "+ Add a format" }));
  const select = screen.getByRole("combobox", { name: "Format" }) as HTMLSelectElement;
  const option = [...select.options].find((o) => o.textContent === label)!;
  fireEvent.change(select, { target: { value: option.value } });
};
const cardLines = () => [...document.querySelectorAll("[data-deliverable]")].map((c) => c.textContent);

describe("DeliverablesPanel", () => {
  it("adds presets with their fit and lines, and counts the footer", () => {
    const { store, sent } = setup();
    choose("Portrait 4:5 · 1080×1350");
    choose("WAV mono");
    choose("1080p HD · 1920×1080");
    expect(sent.map((b) => b.ops[0].args)).toEqual([
      { name: "Portrait 4:5", width: 1080, height: 1350, fit: "crop" },
      { name: "WAV mono", kind: "audio", audio: { format: "wav", sampleRate: 48000, channels: 1, bitDepth: 24 } },
      { name: "1080p HD", width: 1920, height: 1080, fit: "letterbox" },
    ]);
    expect(screen.queryByRole("combobox", { name: "Format" })).toBeNull();
    expect(cardLines()).toEqual([
      "Master16:91920×1080",
      "Portrait 4:54:51080×1350 · crop",
      "WAV monoaudioWAV · 48k/24 · mono",
      "1080p HD16:91920×1080 · letterbox",
    ]);
    expect(screen.getByRole("button", { name: "Export all (4)" })).toBeTruthy();
    expect(store.session.doc.deliverables).toHaveLength(3);
  });

  it("exports the master through the host and a previewed deliverable through the store", () => {
    const { store, calls } = setup({ host: true });
    store.runOps([{ name: "add_deliverable", args: { name: "Square", width: 1080, height: 1080, fit: "crop" } }]);
    const id = store.session.doc.deliverables[0].id;
    fireEvent.click(screen.getByRole("button", { name: "Export current" }));
    fireEvent.click(screen.getByText("Square"));
    expect(store.previewDeliverableId()).toBe(id);
    fireEvent.click(screen.getByRole("button", { name: "Export current" }));
    fireEvent.click(screen.getByRole("button", { name: "Export" }));
    fireEvent.click(screen.getByRole("button", { name: "◳ Still" }));
    fireEvent.click(screen.getByRole("button", { name: "Export all (2)" }));
    expect(calls).toEqual([["host"], ["exportMovie", undefined], ["exportMovie", id], ["exportStillFrames"], ["exportAllDeliverables"]]);
  });

  it("the previewed card's actions: fit toggle, unframe, rename through the prompt, remove back to the master", () => {
    const { store, sent } = setup();
    store.runOps([{ name: "add_deliverable", args: { name: "Vertical", width: 1080, height: 1920, fit: "crop" } }]);
    const id = store.session.doc.deliverables[0].id;
    store.setPreviewDeliverableId(id);
    sent.length = 0;
    expect(screen.queryByRole("button", { name: "Unframe all" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "→ letterbox" }));
    expect(screen.getByRole("button", { name: "→ crop" })).toBeTruthy();
    store.runOps([{ name: "set_deliverable_override", args: { deliverableId: id, clipId: "A", opacity: 0.5 } }]);
    expect(screen.getByTitle("Clips reframed for this format").textContent).toBe("1 reframed");
    fireEvent.click(screen.getByRole("button", { name: "Unframe all" }));
    expect(screen.queryByTitle("Clips reframed for this format")).toBeNull();
    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce("").mockReturnValueOnce("Reels");
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    expect(prompt).toHaveBeenCalledWith("Deliverable name", "Vertical");
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(store.previewDeliverableId()).toBeNull();
    expect(sent.map((b) => b.ops[0].name)).toEqual([
      "set_deliverable_format",
      "set_deliverable_override",
      "clear_deliverable_overrides",
      "rename_deliverable",
      "remove_deliverable",
    ]);
    expect(sent[3].ops[0].args).toEqual({ deliverableId: id, name: "Reels" });
  });

  it("the master frame size shows the matching preset, ignores the custom entry and sets a preset", () => {
    const { store, sent } = setup();
    const size = () => screen.getByRole("combobox", { name: "Master frame size" }) as HTMLSelectElement;
    expect(size().selectedOptions[0].textContent).toBe("1080p HD");
    fireEvent.change(size(), { target: { value: "custom" } });
    expect(sent).toEqual([]);
    fireEvent.change(size(), { target: { value: "flat-2k" } });
    expect(store.session.doc.settings.width).toBe(1998);
    expect(size().selectedOptions[0].textContent).toBe("Flat 1.85 (2K)");
    store.runOps([{ name: "set_sequence_size", args: { width: 1000, height: 500 } }]);
    expect(size().selectedOptions[0].textContent).toBe("Custom · 1000×500");
  });

  it("a running export disables the buttons and shows its progress; read-only hides the editing", () => {
    const { store, calls, setExporting, setHostBusy } = setup({ host: true });
    setHostBusy(true);
    expect((screen.getByRole("button", { name: "Export current" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTestId("export-progress")).toBeNull();
    setHostBusy(false);
    setExporting({ phase: "video", frame: 12, totalFrames: 48, label: "Square" });
    expect(screen.getByTestId("export-progress").textContent).toBe("SquareCancelvideo 25%");
    setExporting({ phase: "audio", frame: 0, totalFrames: 0, label: "" });
    expect(screen.getByTestId("export-progress").textContent).toBe("ExportingCancelaudio");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(calls).toEqual([["cancelExport"]]);
    for (const name of ["Export current", "◳ Still", "+ Add a format"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    setExporting(null);
    store.runOps([{ name: "add_deliverable", args: { name: "Square", width: 1080, height: 1080, fit: "crop" } }]);
    store.setPreviewDeliverableId(store.session.doc.deliverables[0].id);
    store.setReadOnly(true);
    expect(screen.queryByRole("button", { name: "+ Add a format" })).toBeNull();
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([
      "Master16:91920×1080",
      "Square1:11080×1080 · crop",
      "Export",
      "Export current",
      "Export all (2)",
      "◳ Still",
    ]);
    store.setPreviewDeliverableId(null);
    expect((screen.getByRole("combobox", { name: "Master frame size" }) as HTMLSelectElement).disabled).toBe(true);
  });
});

describe("groupLabel", () => {
  it("escapes the markup characters only for the webview's native menu", async () => {
    const { groupLabel } = await import("../layout/PanelUi");
    expect(groupLabel("Scope & flat <2K>", true)).toBe("Scope &amp; flat &lt;2K&gt;");
    expect(groupLabel("Scope & flat", false)).toBe("Scope & flat");
  });
});
