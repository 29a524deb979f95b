import { describe, expect, it } from "vitest";
import type { Deliverable } from "../../model";
import { fitToggleLabel, fitToggleOp, masterSizeOp, presetChoiceOp, progressPercent } from "./deliverablesModel";

describe("the deliverables panel's choices", () => {
  it.each([
    [
      "a frame preset",
      "frame:vertical-1080",
      { name: "add_deliverable", args: { name: "Vertical 9:16", width: 1080, height: 1920, fit: "crop" } },
    ],
    [
      "a wide frame preset, letterboxed",
      "frame:hd-720",
      { name: "add_deliverable", args: { name: "720p HD", width: 1280, height: 720, fit: "letterbox" } },
    ],
    ["the list's blank entry", "", null],
    ["an unknown frame preset", "frame:nope", null],
    ["a frame id given as audio", "audio:hd-720", null],
  ])("%s", (_name, value, op) => {
    expect(presetChoiceOp(value)).toEqual(op);
  });

  it("adds an audio preset as an audio deliverable", () => {
    expect(presetChoiceOp("audio:wav-48-24")).toMatchObject({ name: "add_deliverable", args: { name: "WAV 48k/24", kind: "audio" } });
  });

  it("sizes the master from a preset, never from the custom entry", () => {
    expect(masterSizeOp("uhd-4k")).toEqual({ name: "set_sequence_size", args: { width: 3840, height: 2160 } });
    expect(masterSizeOp("custom")).toBeNull();
  });

  it.each([
    ["crop", "letterbox", "→ letterbox"],
    ["letterbox", "crop", "→ crop"],
  ] as const)("turns %s into %s", (fit, next, label) => {
    const d = { id: "d1", fit } as Deliverable;
    expect(fitToggleOp(d)).toEqual({ name: "set_deliverable_format", args: { deliverableId: "d1", fit: next } });
    expect(fitToggleLabel(d)).toBe(label);
  });

  it.each([
    [0, 0, 0],
    [12, 48, 25],
    [1, 3, 33],
    [48, 48, 100],
  ])("shows %i of %i frames as %i%%", (frame, total, percent) => {
    expect(progressPercent(frame, total)).toBe(percent);
  });
});
