import { describe, expect, it } from "vitest";
import { draggedTo, popupName, popupTitle, wantsNativeWindow, wantsPopup } from "./floatingPanelModel";
import type { PanelState } from "./layout";

const at = (mode: PanelState["mode"], open = true): PanelState => ({ mode, open, x: 0, y: 0 });

describe("a panel frame's windows", () => {
  it.each([
    ["an open windowed panel with a native window", at("windowed"), true, false, true, false],
    ["the same while its window is already asked for", at("windowed"), true, true, false, false],
    ["an open windowed panel without a native window", at("windowed"), false, false, false, true],
    ["a closed windowed panel", at("windowed", false), false, false, false, false],
    ["a docked panel", at("docked"), true, false, false, false],
    ["a floating panel", at("floating"), false, false, false, false],
  ])("%s", (_name, state, hasNative, outstanding, native, popup) => {
    expect(wantsNativeWindow(state, hasNative, outstanding)).toBe(native);
    expect(wantsPopup(state, hasNative)).toBe(popup);
  });

  it("names the pop-up by the panel and titles it by the program", () => {
    expect(popupName("timeline")).toBe("tolvo-wrenly-timeline");
    expect(popupTitle("Timeline")).toBe("Splicewright — Timeline");
  });
});

describe("a header drag", () => {
  const viewport = { width: 1080, height: 680 };
  it.each([
    ["follows the pointer by the grab's offset", { x: 500, y: 300 }, { x: 20, y: 10 }, { x: 480, y: 290 }],
    ["stops at the left and top edges", { x: 5, y: 3 }, { x: 20, y: 10 }, { x: 0, y: 0 }],
    ["keeps a handle on screen at the right and bottom", { x: 2000, y: 2000 }, { x: 0, y: 0 }, { x: 960, y: 640 }],
  ])("%s", (_name, pointer, offset, corner) => {
    expect(draggedTo(pointer, offset, viewport)).toEqual(corner);
  });
});
