// The panels in the real window, worked with real pointer and key events:
// the inspectors, the markers panel and marker editor, the deliverables panel,
// the bin, the keymap editor and the settings tabs. Each step is checked in
// what the panel shows and in the sequence the page saves.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { BINARY, Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { restoreSnapshot, savedLocalSnapshot, snapshotOf } from "./testing/localProject";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";
import { makeClip } from "./testing/media";

const RATE = { num: 30, den: 1 };

function clipOf(path: string, source: string) {
  makeClip(path, {
    width: 320,
    height: 180,
    rate: 30,
    seconds: 2,
    pattern: source,
    tone: 440,
    preset: "veryfast",
    aac: {},
    shortest: true,
  });
}

interface SavedClip {
  id: string;
  mediaId: string;
  trackId: string;
  recStart: number;
  recDur: number;
  color: Record<string, number> | null;
  speed: { num: number; den: number } | null;
  transform: Record<string, number | string> | null;
}
interface SavedDoc {
  clips: SavedClip[];
  markers: { id: string; frame: number; label: string; color: string }[];
  marks: { inFrame: number | null; outFrame: number | null };
  settings: { width: number; height: number };
  deliverables: { id: string; name: string; width: number; height: number; fit: string }[];
}
interface SavedProject {
  doc: SavedDoc;
  media: { assetId: string; label: string; labelColor?: string | null }[];
  binFolders?: { folders: { id: string; name: string; parentId: string | null }[]; assignments: Record<string, string> };
}

/** A page script that finds the first element under `args[1]` matching `args[2]` whose text is `args[0]`. */
const BY_TEXT = `const root = document.querySelector(args[1]);
  return root && [...root.querySelectorAll(args[2])].find((e) => e.textContent.trim() === args[0] && e.getClientRects().length);`;

describe("the panels in the window", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let ui: UserInput;
  let harbour = "";
  let bridge = "";

  const saved = () => savedLocalSnapshot<SavedProject>(s);
  const savedWhen = <T>(what: string, pick: (p: SavedProject) => T | undefined | null | false) =>
    until(what, async () => {
      const p = await saved();
      return p ? pick(p) : null;
    });
  const text = (selector: string) =>
    s.run<string | null>(`const e = document.querySelector(args[0]); return e ? e.textContent : null;`, selector);
  const textBecomes = (selector: string, want: string) => until(`${selector} to read ${want}`, async () => (await text(selector)) === want);
  const clickText = (label: string, scope = "body", tags = "button") => ui.clickAt(BY_TEXT, label, scope, tags);
  const headerButton = (label: string) => ui.click(`[data-testid=workspace-header] button[aria-label='${label}']`);
  /** The range input of an inspector row by its label. */
  const SLIDER = `return [...document.querySelectorAll("[data-region=color] input[type=range]")]
    .find((i) => i.closest("label").firstElementChild.textContent === args[0]);`;
  const sliderValue = (label: string) =>
    s.run<string>(`const i = (() => { ${SLIDER} })(); return i.closest("label").lastElementChild.textContent;`, label);

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    ({ dir, env } = privateEnv());
    const helper = buildXInput(dir);
    clipOf(join(dir, "harbour.mp4"), "testsrc2");
    clipOf(join(dir, "bridge.mp4"), "smptebars");
    const project = { width: 320, height: 180, rate: RATE, frames: 60 };
    const a = snapshotOf({ ...project, clip: join(dir, "harbour.mp4") });
    const b = snapshotOf({ ...project, clip: join(dir, "bridge.mp4") });
    harbour = a.assetId;
    bridge = b.assetId;
    // One sequence cut from the harbour clip; the bridge clip waits in the bin.
    a.snapshot.media[0].label = "Harbour wide";
    a.snapshot.media.push({ ...b.snapshot.media[0], label: "Bridge" });
    Object.assign(a.snapshot.doc.media, b.snapshot.doc.media);
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await restoreSnapshot(s, a.snapshot);
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail")
      await ui.screenshot(dir, `panels-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });

  it("inspects the clip clicked on the timeline: a slider drag is two undo steps, speed presets keep the direction", async () => {
    // V1's lane runs from 24 to 72 px down the canvas; the clip starts at its left edge.
    await ui.clickAt(`
      const c = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect();
      return { getBoundingClientRect: () => new DOMRect(c.left + 30, c.top + 40, 20, 16), scrollIntoView() {} };`);
    await headerButton("Inspector");
    await until("the color card", async () => (await text("[data-region=color]"))?.includes("Exposure"));
    expect(await sliderValue("Exposure")).toBe("0.00");

    await ui.dragBy(SLIDER, 26, 0, "Exposure");
    // The release's value, shown and saved alike.
    const moved = await until("the exposure to settle", async () => {
      const v = await sliderValue("Exposure");
      const grade = (await saved())?.doc.clips.find((c) => c.id === "cv")?.color;
      return v !== "0.00" && grade?.exposure.toFixed(2) === v && v;
    });
    // Undo once: the value at release (never one from the middle of the drag); twice: before the drag.
    await headerButton("Undo");
    await until("the first undo", async () => (await sliderValue("Exposure")) === moved);
    await headerButton("Undo");
    await until("the second undo", async () => (await sliderValue("Exposure")) === "0.00");
    await savedWhen("the grade undone", (p) => p.doc.clips.find((c) => c.id === "cv")?.color === null);

    await clickText("½×", "[data-region=color]");
    await textBecomes("[data-testid=speed-value]", "50%");
    await clickText("Reverse", "[data-region=color]");
    await textBecomes("[data-testid=speed-value]", "−50%");
    const reversed = await savedWhen("the reversed clip", (p) => p.doc.clips.find((c) => c.id === "cv")?.speed?.num === -1 && p);
    // Half speed, rippled: twice as long.
    expect(reversed.doc.clips.find((c) => c.id === "cv")).toMatchObject({ speed: { num: -1, den: 2 }, recDur: 120 });
    await clickText("1×", "[data-region=color]");
    await textBecomes("[data-testid=speed-value]", "−1×");

    await ui.clickAt(`return document.querySelector("[data-region=color] button[title='Quarter-size inset, top left']");`);
    const inset = await savedWhen("the inset", (p) => p.doc.clips.find((c) => c.id === "cv")?.transform);
    expect(inset).toMatchObject({
      scaleX: 0.28,
      scaleY: 0.28,
      positionX: expect.closeTo(-0.68, 9),
      positionY: expect.closeTo(0.68, 9),
      fit: "crop",
    });
    expect(await sliderValue("Position X")).toBe("-0.68");

    // On the picture: the inset's box follows the pointer. It spans 0.28 of the canvas's width.
    const box = "[data-viewer-overlay] [data-handle=move]";
    const boxWidth = await until("the handles", () =>
      s.run<number>(`return document.querySelector(args[0])?.getBoundingClientRect().width ?? 0;`, box),
    );
    await ui.dragBy(`return document.querySelector(args[0]);`, 60, 0, box);
    const want = -0.68 + (2 * 60) / (boxWidth / 0.28);
    const dragged = await savedWhen("the moved inset", (p) => {
      const t = p.doc.clips.find((c) => c.id === "cv")?.transform;
      return t && Math.abs(Number(t.positionX) - want) < 0.02 && t;
    });
    expect(dragged).toMatchObject({ scaleX: 0.28, positionY: expect.closeTo(0.68, 9) });
    await until("the slider to follow", async () => (await sliderValue("Position X")) === Number(dragged.positionX).toFixed(2));
    await ui.screenshot(dir, "panels-inspector");
  });

  it("adds a marker from the markers card; the marker editor renames and recolours it, Escape drops the typed name", async () => {
    await clickText("+ Add", "[data-region=color]");
    const row = `return document.querySelector("[data-marker]");`;
    await until("the marker row", async () => (await text("[data-marker]")) === "Marker 100:00:00:00◳✎✕");
    await ui.dblClickAt(row);
    await until("the marker editor", async () => !!(await text("[role=dialog][aria-label=Marker]")));
    expect(
      await s.run(
        `const f = document.activeElement; return [f.placeholder, f.value, document.querySelector("[role=dialog][aria-label=Marker]").textContent];`,
      ),
    ).toEqual(["Marker 1", "", "Marker00:00:00:00NameColorDelete markerDone"]);
    await ui.type("Opening");
    await ui.key("Return");
    await until("the editor to close", async () => (await text("[role=dialog][aria-label=Marker]")) === null);
    await until("the renamed row", async () => (await text("[data-marker]")) === "Opening00:00:00:00◳✎✕");
    // Let the rename's save land first: a double-click while it did opened nothing now and then.
    await savedWhen("the renamed marker", (p) => p.doc.markers[0]?.label === "Opening");
    await sleep(300);

    await ui.dblClickAt(row);
    await until("the marker editor", async () => !!(await text("[role=dialog][aria-label=Marker]")));
    await ui.click("[role=dialog][aria-label=Marker] button[aria-label=Blue]");
    await ui.click("[role=dialog][aria-label=Marker] input");
    await ui.type(" not kept");
    await ui.key("Escape");
    await until("the editor to close", async () => (await text("[role=dialog][aria-label=Marker]")) === null);
    const markers = await savedWhen("the blue marker", (p) => p.doc.markers[0]?.color === "#4096FF" && p.doc.markers);
    expect(markers.map((m) => [m.frame, m.label, m.color])).toEqual([[0, "Opening", "#4096FF"]]);
    expect(await text("[data-marker]")).toBe("Opening00:00:00:00◳✎✕");
  });

  it("adds a format in the deliverables panel, previews it, flips its fit, and resizes the master", async () => {
    await headerButton("Deliverables");
    await clickText("+ Add a format", "[data-panel=deliverables]");
    // The list opens as a native menu; Escape closes it and leaves the focus on it, where a letter picks an entry.
    await ui.click("[data-panel=deliverables] select[aria-label=Format]");
    await ui.key("Escape");
    await ui.type("P");
    const cards = () => s.run<string[]>(`return [...document.querySelectorAll("[data-deliverable]")].map((c) => c.textContent);`);
    await until("the new card", async () => (await cards()).length === 2);
    expect(await cards()).toEqual(["Master16:9320×180", "Portrait 4:54:51080×1350 · crop"]);
    const [added] = await savedWhen("the deliverable", (p) => p.doc.deliverables.length === 1 && p.doc.deliverables);
    expect(added).toMatchObject({ name: "Portrait 4:5", width: 1080, height: 1350, fit: "crop" });

    await ui.click(`[data-deliverable='${added.id}']`);
    await until("its actions", async () => !!(await text(`[data-actions='${added.id}']`)));
    expect(await text(`[data-actions='${added.id}']`)).toBe("ExportDuplicateRename→ letterboxRemove");
    await clickText("→ letterbox", `[data-actions='${added.id}']`);
    await until("the letterboxed card", async () => (await cards())[1] === "Portrait 4:54:51080×1350 · letterbox");
    await ui.screenshot(dir, "panels-deliverables");

    await ui.click("[data-deliverable=master]");
    await ui.click("[data-panel=deliverables] select[aria-label='Master frame size']");
    await ui.key("Escape");
    await ui.type("1080p");
    await until("the master's new size", async () => (await cards())[0] === "Master16:91920×1080");
    await savedWhen("the sequence size", (p) => p.doc.settings.width === 1920 && p.doc.settings.height === 1080);
    // The list keeps the keys typed into it: "i" here must not set the sequence's in point.
    await ui.key("i");
    expect(await s.run(`return document.activeElement.getAttribute("aria-label");`)).toBe("Master frame size");
  });

  it("renames, labels and files clips in the bin, and drags one onto the timeline", async () => {
    const assetRow = (id: string) => `[data-panel=bin] [data-bin-asset='${id}']`;
    const title = (id: string) => `return document.querySelector("${assetRow(id)} span[title]");`;
    const rows = () =>
      s.run<string[]>(`return [...document.querySelectorAll("[data-panel=bin] [data-bin-list] > *")].map((r) => r.textContent.trim());`);
    expect(await rows()).toEqual(["◇Harbour wide✎320×180 · 0:02✕", "◇Bridge✎320×180 · 0:02✕"]);

    // Select, then a second click on the title a moment later (not a double-click) starts the rename.
    await ui.clickAt(title(bridge));
    await sleep(700);
    await ui.clickAt(title(bridge));
    await until("the rename field", () => s.run<boolean>(`return document.activeElement?.getAttribute("aria-label") === "Clip name";`));
    await ui.type("Bridge at dusk");
    await ui.key("Return");
    await savedWhen("the new label", (p) => p.media.find((m) => m.assetId === bridge)?.label === "Bridge at dusk");

    await ui.click(`${assetRow(bridge)} [data-label-button]`);
    await until("the label menu", async () => !!(await text("[data-label-menu]")));
    await ui.click("[data-label-menu] button[aria-label=Rose]");
    await until("the label", () =>
      s.run<boolean>(
        `return document.querySelector(args[0] + " [data-label-button]").title === "Label: Rose — click to change or clear";`,
        assetRow(bridge),
      ),
    );
    await savedWhen("the saved label colour", (p) => p.media.find((m) => m.assetId === bridge)?.labelColor === "rose");

    await ui.click("[data-panel=bin] button[title='New sub-bin (inside the targeted bin when one is selected)']");
    await until("the new bin's name field", () =>
      s.run<boolean>(`return document.activeElement?.getAttribute("aria-label") === "Bin name";`),
    );
    await ui.type("Selects");
    await ui.key("Return");
    await until("the Selects bin", async () => (await rows())[0]?.includes("Selects"));
    expect(await rows()).toEqual(["▼📂Selects0＋✕", "◇Harbour wide✎320×180 · 0:02✕", "Bridge at dusk✎320×180 · 0:02✕"]);
    // The hand drag files the clip into the bin under the pointer.
    await ui.dragOnto(title(bridge), `return document.querySelector("[data-panel=bin] [data-folder-row]");`);
    await until("the clip filed", async () => (await rows())[0] === "▼📂Selects1＋✕");
    expect(await rows()).toEqual(["▼📂Selects1＋✕", "Bridge at dusk✎320×180 · 0:02✕", "◇Harbour wide✎320×180 · 0:02✕"]);
    const filed = await savedWhen("the saved bins", (p) => p.binFolders?.assignments[bridge] !== undefined && p.binFolders);
    expect(filed.folders.map((f) => f.name)).toEqual(["Selects"]);
    expect(filed.assignments).toEqual({ [bridge]: filed.folders[0].id });
    await ui.screenshot(dir, "panels-bin");

    // Let go over the timeline, past the end of the cut: placed there on V1.
    const before = (await saved())!.doc.clips.length;
    await ui.dragOnto(
      title(bridge),
      `const c = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect();
       return { getBoundingClientRect: () => new DOMRect(c.left + 600, c.top + 40, 20, 16), scrollIntoView() {} };`,
    );
    const placed = await savedWhen(
      "the placed clip",
      (p) => p.doc.clips.length > before && p.doc.clips.filter((c) => c.mediaId === bridge),
    );
    expect(placed.map((c) => [c.trackId, c.recDur])).toEqual([
      ["V1", 60],
      ["A1", 60],
    ]);
  });

  it("Delete, Backspace and Ctrl+V in a bin with nothing selected leave the timeline's selected clip alone", async () => {
    const STORE = `const store = window.__splicewrightStore;`;
    const state = () =>
      s.run<{ clips: string[]; selected: string[]; bin: string | null; inBin: boolean; toasts: string[] }>(`${STORE}
        return {
          clips: store.session.doc.clips.map((c) => c.id),
          selected: [...store.selection().clipIds],
          bin: store.selectedBinId(),
          inBin: !!document.activeElement?.closest("[data-panel=bin]"),
          toasts: [...document.querySelectorAll("[role=status]")].map((t) => t.textContent),
        };`);
    await ui.clickAt(`
      const c = document.querySelector("[data-testid=timeline-canvas] canvas").getBoundingClientRect();
      return { getBoundingClientRect: () => new DOMRect(c.left + 30, c.top + 40, 20, 16), scrollIntoView() {} };`);
    await until("the clip selected", async () => (await state()).selected.includes("cv"));
    // The empty foot of the bin's list: focuses the bin and deselects its clip.
    await ui.clickAt(`const r = document.querySelector("[data-panel=bin] [data-bin-list]").getBoundingClientRect();
      return { getBoundingClientRect: () => new DOMRect(r.left + 10, r.bottom - 20, 20, 10), scrollIntoView() {} };`);
    await until("the bin focused with nothing selected", async () => {
      const now = await state();
      return now.inBin && now.bin === null;
    });
    const before = await state();
    await ui.key("Delete");
    await ui.key("BackSpace");
    await ui.key("Control_L+v");
    // A click on a bin clip after the keys: once it shows, the keys before it have been handled.
    await ui.clickAt(`return document.querySelector("[data-panel=bin] [data-bin-asset='${harbour}'] span[title]");`);
    await until("the bin clip selected", async () => (await state()).bin === harbour);
    const after = await state();
    expect(after.clips).toEqual(before.clips);
    expect(after.selected).toEqual(before.selected);
    expect(after.toasts.filter((t) => t.startsWith("Nothing to paste"))).toEqual([]);
    expect((await saved())!.doc.clips.map((c) => c.id)).toEqual(before.clips);

    // Outside the bin the same key does delete the selected clip; Undo brings it back.
    await ui.click("section[data-panel=timeline] span");
    await ui.key("Delete");
    await until("the clip deleted from the timeline", async () => !(await state()).clips.includes("cv"));
    await headerButton("Undo");
    await until("the clip back", async () => (await state()).clips.includes("cv"));
  });

  it("records Shift+K for Mark In in the keymap editor, which then marks the in point; ↺ gives its key back", async () => {
    await headerButton("Settings");
    await until("the settings", async () => !!(await text("[role=dialog][aria-label=Settings]")));
    const row = "[data-keymap-editor] [data-command='timeline:mark-in']";
    await ui.click("[data-keymap-editor] input[placeholder='Filter commands…']");
    await ui.type("mark in");
    await until("the filtered list", () =>
      s.run<boolean>(`return document.querySelectorAll("[data-keymap-editor] [data-command]").length === 1;`),
    );
    expect(await text(row)).toBe("Mark InSet the sequence in point at the playhead.I↺✕");

    await ui.click(`${row} [data-key-button]`);
    await until("recording", async () => (await text(`${row} [data-key-button]`)) === "press a key…");
    await ui.key("Escape");
    await until("recording to end", async () => (await text(`${row} [data-key-button]`)) === "I");
    expect(await text("[role=dialog][aria-label=Settings]")).not.toBeNull();

    await ui.click(`${row} [data-key-button]`);
    await until("recording", async () => (await text(`${row} [data-key-button]`)) === "press a key…");
    await ui.key("Shift_L+k");
    await until(
      "the new key",
      async () => (await text(row)) === "Mark InchangedSet the sequence in point at the playhead.Also runs StopShift+K↺✕",
    );
    await ui.screenshot(dir, "panels-keymap");

    await ui.click("[role=dialog][aria-label=Settings] button[title='Close (Esc)']");
    await until("the settings to close", async () => (await text("[role=dialog][aria-label=Settings]")) === null);
    // No in point yet: the new key sets one at the playhead (the focus on the timeline's title, in no field).
    expect((await saved())!.doc.marks.inFrame).toBeNull();
    await ui.click("section[data-panel=timeline] span");
    await ui.key("Shift_L+k");
    await savedWhen("the in point", (p) => p.doc.marks.inFrame !== null);

    await headerButton("Settings");
    await ui.click(`[data-keymap-editor] [data-command='timeline:mark-in'] button[title="Back to this personality's default"]`);
    await until("the built-in key", async () => (await text(`${row} [data-key-button]`)) === "I");
    await ui.click("[role=dialog][aria-label=Settings] button[title='Close (Esc)']");
    await until("the settings to close", async () => (await text("[role=dialog][aria-label=Settings]")) === null);
  });

  it("walks the settings tabs: the toolbar loses its labels, the accent follows the swatch", async () => {
    await headerButton("Settings");
    const dialog = "[role=dialog][aria-label=Settings]";
    await until("the settings", async () => !!(await text(dialog)));
    const tab = async (name: string, want: string) => {
      await clickText(name, dialog);
      await until(`the ${name} tab`, async () => (await text(`${dialog} [data-settings-tab]`))?.includes(want));
    };
    await tab("Timeline", "What the timeline draws inside its clips.");
    expect(await text(`${dialog} [data-settings-tab]`)).toContain("Video track height");
    await tab("Workspace", "Changes save as you make them, into the layout you're on.");
    await tab("Assistant", "No text models available — sign in to choose one.");

    await tab("Toolbar", "Mix any combination — icon + shortcut, shortcut only…");
    await clickText("Labels", dialog);
    await until("the header without labels", () =>
      s.run<boolean>(`return !document.querySelector("[data-testid=workspace-header]").innerText.includes("Blade");`),
    );
    expect(await s.run(`return JSON.parse(localStorage.getItem("tolvo-wrenly-toolbar"));`)).toEqual({
      showIcons: true,
      showLabels: false,
      showKeys: true,
      hidden: [],
    });

    await tab("Editor", "Editor personality");
    await ui.click(`${dialog} [role=radiogroup][aria-label='Accent color'] [aria-label=Blue]`);
    await until("the blue accent", () =>
      s.run<boolean>(
        `return getComputedStyle(document.querySelector("[data-testid=workspace]")).getPropertyValue("--sw-accent-rgb").trim() === "59 130 246";`,
      ),
    );
    expect(
      await s.run(
        `return [...document.querySelectorAll(args[0] + " label")].find((l) => l.textContent.trim() === "Custom").querySelector("input").value;`,
        dialog,
      ),
    ).toBe("#3B82F6");
    await ui.screenshot(dir, "panels-settings");
    await ui.key("Escape");
    await until("the settings to close", async () => (await text(dialog)) === null);
  });
});
