import { describe, expect, it } from "vitest";
import { fitLevel, progressText, togglePrefs, toolPrefs, trimTip } from "./workspaceHeaderModel";

const PREFS = { showIcons: false, showLabels: true, showKeys: true, hidden: [] };

describe("the header's compaction", () => {
  it.each([
    [0, { showKeys: true, showIcons: false, showLabels: true }, { showKeys: true, showIcons: false, showLabels: true }],
    [1, { showKeys: false, showIcons: false, showLabels: true }, { showKeys: false, showIcons: false, showLabels: true }],
    [2, { showKeys: false, showIcons: false, showLabels: true }, { showKeys: false, showIcons: true, showLabels: false }],
    [3, { showKeys: false, showIcons: false, showLabels: true }, { showKeys: false, showIcons: true, showLabels: false }],
  ])("at step %i the tools drop %o and the toggles %o", (compact, tools, toggles) => {
    expect(toolPrefs(PREFS, compact)).toEqual({ ...PREFS, ...tools });
    expect(togglePrefs(PREFS, compact)).toEqual({ ...PREFS, ...toggles });
  });

  it.each([
    ["a row that fits", 0, 0],
    ["a row that fits without hints", 1, 1],
    ["a row that fits with icon toggles", 2, 2],
    ["a row too full for any step, which wraps", 99, 3],
  ])("stops at the first step that fits: %s", (_name, fitsFrom, level) => {
    const asked: number[] = [];
    expect(fitLevel((l) => (asked.push(l), l < fitsFrom))).toBe(level);
    // Measured once per step tried, never past the last.
    expect(asked).toEqual([0, 1, 2].slice(0, Math.min(level + 1, 3)));
  });
});

describe("the header's texts", () => {
  it("names the trim tool's modifiers as the platform writes them", () => {
    expect(trimTip({ apple: true })).toBe("Trim tool — edge drags ripple, body drags slip (⇧ slides), ⌘ rolls at a cut");
    expect(trimTip({ apple: false })).toBe("Trim tool — edge drags ripple, body drags slip (Shift slides), Ctrl rolls at a cut");
  });

  it("counts frames only while the video is written", () => {
    expect(progressText({ phase: "video", frame: 12, totalFrames: 48, label: "Master" })).toBe("video 12/48");
    expect(progressText({ phase: "audio", frame: 0, totalFrames: 48, label: "Master" })).toBe("audio");
    expect(progressText({ phase: "finalizing", frame: 48, totalFrames: 48, label: "Master" })).toBe("finalizing");
  });
});
