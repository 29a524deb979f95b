// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { KeyOverrides } from "../../commands/overrides";
import { clearModelsCache } from "../../server/models";
import { fakeService } from "../../store/testing/fakeService";
import type { TimelinePrefs } from "../../store";
import { SettingsDialog } from "./SettingsDialog";
import type { LayoutEntry } from "./LayoutsSection";
import { defaultTimelinePrefs as copyDefaultTimelinePrefs } from "../../timeline/prefs";
import { saveToolbarPrefs, type ToolbarPrefs } from "./toolbarPrefs";
import type { ToastMessage } from "../../telemetry/toasts";

const reported = vi.hoisted(() => [] as string[]);
vi.mock("../../telemetry/reportError", () => ({
  reportError: (_e: unknown, o: { operation: string }) => void reported.push(o.operation),
}));

const toasts: ToastMessage[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail);
beforeEach(() => {
  toasts.length = 0;
  reported.length = 0;
  window.addEventListener("tolvo-toast", onToast);
});
afterEach(() => {
  cleanup();
  window.removeEventListener("tolvo-toast", onToast);
});

function setup(models: { id: string; name: string; category: string }[] = []) {
  clearModelsCache();
  const service = fakeService();
  service.on("GET /api/image-models", () => ({ body: { data: models } }));
  service.on("GET /api/model-preferences", () => ({ body: { data: { textModel: "t2" } } }));
  const [open, setOpen] = createSignal(true);
  const [accent, setAccent] = createSignal("#FB702C");
  const [prefs, setPrefs] = createSignal<TimelinePrefs>(copyDefaultTimelinePrefs());
  const [toolbar, setToolbar] = createSignal<ToolbarPrefs>({ showIcons: true, showLabels: false, showKeys: false, hidden: [] });
  const [list, setList] = createSignal<LayoutEntry[]>([
    { id: "default", name: "Default" },
    { id: "l2", name: "Grading" },
  ]);
  const [overrides, setOverrides] = createSignal<KeyOverrides>({});
  const calls: unknown[][] = [];
  const log =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push([name, ...args]);
  render(() => (
    <SettingsDialog
      open={open}
      onClose={() => {
        calls.push(["close"]);
        setOpen(false);
      }}
      activePreset={() => "premiere"}
      onSelectPreset={log("preset")}
      accent={accent}
      onSelectAccent={(hex) => {
        calls.push(["accent", hex]);
        setAccent(hex);
      }}
      timelinePrefs={prefs}
      onSetTimelinePrefs={(p) => {
        calls.push(["prefs", p]);
        setPrefs(p);
      }}
      toolbarPrefs={toolbar}
      setToolbarPrefs={(p) => setToolbar(saveToolbarPrefs(p, () => {}))}
      layouts={{
        list,
        active: () => "l2",
        onSwitch: log("switch"),
        onCreate: log("create"),
        onRename: log("rename"),
        onRemove: log("remove"),
      }}
      onSaveLayout={log("save")}
      onLoadLayout={log("load")}
      onResetLayout={log("reset")}
      keybindings={{ keymap: () => "premiere", overrides, setOverrides }}
      extraTabs={[{ id: "account", label: "Account", render: ({ close }) => <button onClick={close}>Sign out</button> }]}
    />
  ));
  return { service, setOpen, setAccent, calls, toolbar, setList, asked: () => service.sent("GET /api/model-preferences").length };
}

// Plain selectors: role queries over the keymap editor's hundreds of buttons are slow.
const tabButton = (label: string) => [...document.querySelectorAll("nav button")].find((b) => b.textContent === label) as HTMLElement;
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("SettingsDialog", () => {
  it("lists its tabs then the extra ones, keeps the last tab, and closes on Esc, ✕ and the backdrop only", async () => {
    const { setOpen, calls } = setup();
    const nav = [...document.querySelectorAll("nav button")].map((b) => b.textContent);
    expect(nav).toEqual(["Editor", "Timeline", "Toolbar", "Workspace", "Assistant", "Account"]);
    fireEvent.click(tabButton("Account"));
    fireEvent.click(document.querySelector("[data-settings-tab] button")!);
    expect(calls).toEqual([["close"]]);
    setOpen(true);
    expect(document.querySelector("[data-settings-tab]")!.getAttribute("data-settings-tab")).toBe("account");
    fireEvent.mouseDown(document.querySelector("[role=dialog]")!);
    const reached = vi.fn();
    window.addEventListener("keydown", reached);
    const signOut = document.querySelector("[data-settings-tab] button")!;
    expect(signOut.textContent).toBe("Sign out");
    fireEvent.keyDown(signOut, { key: "k" });
    fireEvent.keyDown(signOut, { key: "Escape" });
    window.removeEventListener("keydown", reached);
    expect(reached).not.toHaveBeenCalled();
    setOpen(true);
    fireEvent.mouseDown(document.querySelector("[data-settings-backdrop]")!);
    setOpen(true);
    fireEvent.click(screen.getByTitle("Close (Esc)"));
    expect(calls).toEqual([["close"], ["close"], ["close"], ["close"]]);
    expect(document.querySelector("[data-settings-backdrop]") as HTMLElement | null).toBeNull();
  });

  it("editor tab: personality, accent presets, the custom field and its reset", () => {
    const { calls, setAccent } = setup();
    // Queries stay inside their groups: the keymap editor below holds hundreds of buttons.
    const personality = screen.getByRole("radiogroup", { name: "Editor personality" });
    expect([...personality.querySelectorAll("button")].map((b) => [b.textContent, b.title, b.getAttribute("aria-checked")])).toEqual([
      ["FCP", "Final Cut Pro", "false"],
      ["PPro", "Adobe Premiere Pro", "true"],
      ["Avid", "Avid Media Composer", "false"],
      ["Resolve", "DaVinci Resolve", "false"],
    ]);
    fireEvent.click(personality.querySelector("[aria-label='Avid Media Composer']")!);
    const accents = document.querySelector("[role=radiogroup][aria-label='Accent color']")!;
    const swatch = (name: string) => accents.querySelector(`[aria-label='${name}']`) as HTMLElement;
    expect(accents.querySelectorAll("[role=radio]")).toHaveLength(16);
    const reset = () => [...document.querySelectorAll("button")].find((b) => b.textContent === "Reset") ?? null;
    expect(reset()).toBeNull();
    const custom = document.querySelector("input[spellcheck='false']") as HTMLInputElement;
    expect(custom.closest("label")!.textContent).toContain("Custom");
    fireEvent.change(custom, { target: { value: "not a colour" } });
    expect(custom.value).toBe("#FB702C");
    fireEvent.change(custom, { target: { value: " 3b8 " } });
    expect(custom.value).toBe("#33BB88");
    expect(swatch("Ember").classList.contains("border-white")).toBe(false);
    fireEvent.click(reset()!);
    setAccent("#fb702c");
    expect(reset()).toBeNull();
    expect(swatch("Ember").getAttribute("aria-checked")).toBe("true");
    expect(calls).toEqual([
      ["preset", "avid"],
      ["accent", "#33BB88"],
      ["accent", "#FB702C"],
    ]);
    expect((document.querySelector("[data-settings-backdrop]") as HTMLElement).style.getPropertyValue("--sw-accent-rgb")).toBe(
      "251 112 44",
    );
    expect(document.querySelector("[data-keymap-editor]")).not.toBeNull();
  });

  it("workspace tab: Escape in a rename ends it with the dialog open; Enter renames once; delete asks first", async () => {
    const { calls } = setup();
    fireEvent.click(tabButton("Workspace"));
    expect(screen.getAllByRole("button", { name: "Rename" })).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    const field = screen.getByRole("textbox", { name: "Rename Grading" });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.blur(field);
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(screen.queryByRole("textbox", { name: "Rename Grading" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Rename" }));
    const again = screen.getByRole("textbox", { name: "Rename Grading" }) as HTMLInputElement;
    fireEvent.input(again, { target: { value: "Colour" } });
    fireEvent.keyDown(again, { key: "Enter" });
    fireEvent.blur(again);
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.blur(screen.getByRole("button", { name: "Delete Grading?" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete Grading?" }));
    const name = screen.getByRole("textbox", { name: "New layout name" }) as HTMLInputElement;
    fireEvent.submit(name.form!);
    fireEvent.input(name, { target: { value: "  Edit bay  " } });
    fireEvent.submit(name.form!);
    expect(name.value).toBe("");
    fireEvent.click(screen.getByRole("radio", { name: "Default" }));
    fireEvent.click(screen.getByRole("button", { name: "Reset this layout" }));
    expect(calls).toEqual([
      ["rename", "l2", "Colour"],
      ["remove", "l2"],
      ["create", "New layout"],
      ["create", "Edit bay"],
      ["switch", "default"],
      ["reset"],
    ]);
  });

  it("timeline tab: options, clamped heights, and the reset that shows only off the defaults", () => {
    const { calls } = setup();
    fireEvent.click(tabButton("Timeline"));
    expect(screen.queryByRole("button", { name: "Reset to defaults" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: "Rectified" }));
    expect(
      screen.getByText("One-sided, growing up from the floor — Avid's shape. Quieter to read down a stack of tracks.", { selector: "p" }),
    ).toBeTruthy();
    fireEvent.input(screen.getByRole("slider", { name: "Video track height" }), { target: { value: "80.6" } });
    expect(screen.getByText("81px")).toBeTruthy();
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByRole("button", { name: "Reset to defaults" }));
    expect(calls.map((c) => c[1])).toEqual([
      { videoStyle: "filmstrip", audioStyle: "rectified", clipNames: "auto", trackHeights: { video: 48, audio: 48 }, scrubAudio: true },
      { videoStyle: "filmstrip", audioStyle: "rectified", clipNames: "auto", trackHeights: { video: 81, audio: 48 }, scrubAudio: true },
      { videoStyle: "filmstrip", audioStyle: "rectified", clipNames: "auto", trackHeights: { video: 81, audio: 48 }, scrubAudio: false },
      copyDefaultTimelinePrefs(),
    ]);
  });

  it("toolbar tab: the last label flag stays on; unticking hides an item", () => {
    const { toolbar } = setup();
    fireEvent.click(tabButton("Toolbar"));
    fireEvent.click(screen.getByRole("button", { name: "Icons" }));
    expect(toolbar().showIcons).toBe(true);
    fireEvent.click(screen.getByRole("checkbox", { name: "Export" }));
    expect(toolbar().hidden).toEqual(["export"]);
    expect(screen.getByRole("checkbox", { name: "Assistant" }).closest("label")!.title).toBe("desktop app only");
  });

  it("assistant tab: an empty list shows the hint and is asked again only on reopening", async () => {
    const { setOpen, asked } = setup();
    await flush();
    fireEvent.click(tabButton("Assistant"));
    expect(screen.getByText("No text models available — sign in to choose one.")).toBeTruthy();
    fireEvent.click(tabButton("Editor"));
    await flush();
    expect(asked()).toBe(1);
    setOpen(false);
    setOpen(true);
    await flush();
    expect(asked()).toBe(2);
  });

  it("assistant tab: lists text models with the stored choice and saves a new one", async () => {
    const { service } = setup([
      { id: "t1", name: "Quick", category: "text" },
      { id: "i1", name: "Painter", category: "image" },
      { id: "t2", name: "Careful", category: "text" },
    ]);
    await flush();
    await flush();
    fireEvent.click(tabButton("Assistant"));
    const select = screen.getByRole("combobox", { name: "Assistant model" }) as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(["Choose a model…", "Quick", "Careful"]);
    expect(select.value).toBe("t2");
    service.on("PUT /api/model-preferences", () => ({ body: { ok: true } }));
    fireEvent.change(select, { target: { value: "t1" } });
    await flush();
    service.on("PUT /api/model-preferences", () => ({ status: 500, body: {} }));
    fireEvent.change(select, { target: { value: "t2" } });
    await flush();
    expect(service.sent("PUT /api/model-preferences").map((r) => r.body)).toEqual([{ textModel: "t1" }, { textModel: "t2" }]);
    expect(toasts).toEqual([
      { message: "Assistant model saved", type: "success" },
      { message: "Could not save the model preference", type: "error" },
    ]);
    expect(reported).toEqual(["SettingsDialog.saveModel"]);
    expect(select.value).toBe("t2");
  });
});
