import { describe, expect, it } from "vitest";
import { defaultBindings } from "./keymaps";
import {
  bindingsConflict,
  bindingsForCommand,
  clearProfileOverrides,
  effectiveBindings,
  findKeyConflicts,
  hasKeyOverride,
  parseKeyOverrides,
  removeKeyOverride,
  setKeyOverride,
} from "./overrides";

describe("key overrides", () => {
  it("stores entries under their profile and command, without touching the input", () => {
    const empty = {};
    const a = setKeyOverride(empty, "premiere", "timeline:mark-in", [{ key: "u", shift: false }]);
    const b = setKeyOverride(a, "avid", "timeline:undo", []);
    expect(empty).toEqual({});
    expect(b).toEqual({
      premiere: { "timeline:mark-in": [{ key: "u", shift: false }] },
      avid: { "timeline:undo": [] },
    });
    expect(hasKeyOverride("premiere", b, "timeline:mark-in")).toBe(true);
    expect(hasKeyOverride("avid", b, "timeline:undo")).toBe(true);
    expect(hasKeyOverride("avid", b, "timeline:mark-in")).toBe(false);
    // An unknown profile works as premiere.
    expect(hasKeyOverride("vegas", b, "timeline:mark-in")).toBe(true);
    expect(bindingsForCommand("avid", b, "timeline:undo")).toEqual([]);
    expect(bindingsForCommand("avid", b, "timeline:mark-in")).toEqual([
      { key: "i", shift: false },
      { key: "e", shift: false },
    ]);
  });

  it("merges per profile: overrides first in the order added, then the other built-in chords", () => {
    let o = setKeyOverride({}, "premiere", "timeline:stop", [{ key: "s", alt: true, code: "KeyS" }]);
    o = setKeyOverride(o, "premiere", "timeline:mark-in", [{ key: "u" }, { key: "F2" }]);
    o = setKeyOverride(o, "resolve", "timeline:undo", [{ key: "u" }]);
    const list = effectiveBindings("premiere", o);
    expect(list.slice(0, 3)).toEqual([
      { command: "timeline:stop", key: "s", alt: true, code: "KeyS" },
      { command: "timeline:mark-in", key: "u" },
      { command: "timeline:mark-in", key: "F2" },
    ]);
    expect(list.slice(3)).toEqual(
      defaultBindings("premiere").filter((b) => b.command !== "timeline:stop" && b.command !== "timeline:mark-in"),
    );
    expect(effectiveBindings("avid", o)).toBe(defaultBindings("avid"));
    expect(effectiveBindings("premiere", { premiere: {} })).toBe(defaultBindings("premiere"));
  });

  it("removes one entry, a profile left empty, or a whole profile", () => {
    const o = setKeyOverride(setKeyOverride({}, "premiere", "timeline:stop", []), "avid", "timeline:undo", []);
    expect(removeKeyOverride(o, "premiere", "timeline:stop")).toEqual({ avid: { "timeline:undo": [] } });
    expect(removeKeyOverride(o, "premiere", "timeline:paste")).toBe(o);
    const two = setKeyOverride(o, "premiere", "timeline:paste", []);
    expect(removeKeyOverride(two, "premiere", "timeline:stop")).toEqual({
      premiere: { "timeline:paste": [] },
      avid: { "timeline:undo": [] },
    });
    expect(clearProfileOverrides(o, "avid")).toEqual({ premiere: { "timeline:stop": [] } });
  });

  it("reads a stored value only when all of it is valid", () => {
    const valid = { premiere: { "timeline:mark-in": [{ key: "u", shift: false, extra: 1 }] } };
    expect(parseKeyOverrides(valid)).toEqual({ premiere: { "timeline:mark-in": [{ key: "u", shift: false }] } });
    const eight = Array.from({ length: 8 }, () => ({ key: "u" }));
    expect(parseKeyOverrides({ avid: { "timeline:undo": eight } })).toEqual({ avid: { "timeline:undo": eight } });
    for (const bad of [
      { ...valid, vegas: {} },
      { premiere: { "timeline:teleport": [] } },
      { premiere: { "timeline:undo": [...eight, { key: "u" }] } },
      { premiere: { "timeline:undo": [{ key: "" }] } },
      { premiere: { "timeline:undo": [{ key: "x".repeat(33) }] } },
      { premiere: { "timeline:undo": [{ key: "u", code: "" }] } },
      { premiere: { "timeline:undo": [{ key: "u", alt: "yes" }] } },
      null,
      "premiere",
      [],
    ]) {
      expect(parseKeyOverrides(bad)).toEqual({});
    }
  });

  it("finds the other commands whose chords conflict, each once", () => {
    expect(bindingsConflict({ key: "K" }, { key: "k", shift: false })).toBe(true);
    expect(bindingsConflict({ key: "k", shift: true }, { key: "k", shift: false })).toBe(false);
    expect(bindingsConflict({ key: "k", cmdOrCtrl: true }, { key: "k" })).toBe(false);
    expect(bindingsConflict({ key: "k", alt: true }, { key: "k" })).toBe(false);
    // Ctrl and code are not compared.
    expect(bindingsConflict({ key: "m", ctrl: true, code: "KeyM" }, { key: "m" })).toBe(true);
    expect(findKeyConflicts("premiere", {}, "timeline:mark-in", { key: "Delete" })).toEqual([
      "timeline:delete",
      "timeline:delete-keyframe",
      "timeline:ripple-delete",
    ]);
    expect(findKeyConflicts("premiere", {}, "timeline:delete", { key: "Delete", shift: false })).toEqual(["timeline:delete-keyframe"]);
  });
});
