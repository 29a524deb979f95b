// @vitest-environment jsdom
import { createRoot } from "solid-js";
import { afterEach, describe, expect, it } from "vitest";
import { bindingMatches, handleKeyDown, matchBinding } from "./keyEvents";
import { useKeyBindings } from "./keyHooks";
import { defaultBindings, type KeyBinding } from "./keymaps";
import { effectiveBindings, setKeyOverride, type KeyOverrides } from "./overrides";
import { timelineCommands } from "./registry";

interface Press {
  key: string;
  code?: string;
  ctrl?: boolean;
  meta?: boolean;
  alt?: boolean;
  shift?: boolean;
}

function keyEvent(p: Press, init: KeyboardEventInit = {}): KeyboardEvent {
  return new KeyboardEvent("keydown", {
    key: p.key,
    code: p.code ?? "",
    ctrlKey: p.ctrl ?? false,
    metaKey: p.meta ?? false,
    altKey: p.alt ?? false,
    shiftKey: p.shift ?? false,
    bubbles: true,
    cancelable: true,
    composed: true,
    ...init,
  });
}

const match = (profile: string, p: Press, overrides: KeyOverrides = {}) =>
  matchBinding(keyEvent(p), effectiveBindings(profile, overrides)) ?? null;

describe("matching key presses", () => {
  it.each<[string, Press, string | null]>([
    ["finalcut", { key: "Z", shift: true }, "timeline:zoom-to-fit"],
    ["finalcut", { key: "z" }, null],
    ["finalcut", { key: "z", ctrl: true }, "timeline:undo"],
    ["finalcut", { key: "z", meta: true }, "timeline:undo"],
    ["finalcut", { key: "Z", meta: true, shift: true }, "timeline:redo"],
    ["finalcut", { key: "v", ctrl: true }, "timeline:paste"],
    ["finalcut", { key: "a", ctrl: true }, "timeline:select-all"],
    ["finalcut", { key: "a", meta: true, shift: true }, "timeline:deselect"],
    ["finalcut", { key: "m", ctrl: true, code: "KeyM" }, "timeline:delete-marker"],
    ["finalcut", { key: "µ", alt: true, code: "KeyM" }, "timeline:edit-marker"],
    ["premiere", { key: "=" }, "timeline:zoom-in"],
    ["premiere", { key: "+", shift: true }, "timeline:zoom-in"],
    ["premiere", { key: "=", shift: true }, "timeline:zoom-in"],
    ["premiere", { key: "Delete" }, "timeline:delete"],
    ["premiere", { key: "Backspace" }, "timeline:delete"],
    ["premiere", { key: "Delete", shift: true }, "timeline:ripple-delete"],
    ["premiere", { key: "ˆ", alt: true, code: "KeyI" }, "timeline:clear-in"],
    ["premiere", { key: "j" }, "timeline:play-reverse"],
    ["premiere", { key: "J", shift: true }, null],
    ["premiere", { key: "/", shift: true }, "timeline:mark-selection"],
    ["premiere", { key: "ArrowLeft", meta: true }, "timeline:nudge-left"],
    ["premiere", { key: "ArrowLeft", shift: true }, null],
    ["premiere", { key: "m", ctrl: true, shift: true }, "timeline:prev-marker"],
    ["premiere", { key: "m", meta: true, shift: true }, null],
    ["premiere", { key: "x", alt: true, code: "KeyX" }, "timeline:clear-marks"],
    ["premiere", { key: "x", alt: true, code: "KeyX", ctrl: true }, null],
    ["resolve", { key: "ArrowUp", shift: true }, "timeline:prev-marker"],
    ["resolve", { key: "ArrowUp" }, "timeline:prev-edit"],
    ["resolve", { key: "[" }, "timeline:prev-keyframe"],
    ["resolve", { key: "[", ctrl: true }, "timeline:toggle-keyframe"],
    ["resolve", { key: "{", shift: true, code: "BracketLeft" }, "timeline:ripple-trim-start"],
    ["resolve", { key: "l", ctrl: true, alt: true, code: "KeyL" }, "timeline:link-toggle"],
    ["resolve", { key: "V", ctrl: true, shift: true }, "timeline:paste"],
    ["avid", { key: "F5" }, "timeline:add-marker"],
    ["avid", { key: "e" }, "timeline:mark-in"],
    ["avid", { key: "r", meta: true }, "timeline:redo"],
    ["", { key: "\\" }, "timeline:zoom-to-fit"],
    ["unknown", { key: "\\" }, "timeline:zoom-to-fit"],
  ])("%s: %o runs %s", (profile, press, command) => {
    expect(match(profile, press)).toBe(command);
  });

  it("compares one-character keys without case and longer names exactly", () => {
    // Caps Lock gives "Z" without Shift; a letter chord without `shift` still wants Shift up.
    expect(bindingMatches(keyEvent({ key: "Z" }), { key: "z", shift: false })).toBe(true);
    expect(bindingMatches(keyEvent({ key: "Z", shift: true }), { key: "z" })).toBe(false);
    expect(bindingMatches(keyEvent({ key: "?", shift: true }), { key: "?" })).toBe(true);
    expect(bindingMatches(keyEvent({ key: "arrowleft" }), { key: "ArrowLeft" })).toBe(false);
    expect(bindingMatches(keyEvent({ key: "x", code: "KeyX", ctrl: true }), { key: "m", ctrl: true, code: "KeyX" })).toBe(true);
    // Ctrl chords want Meta up.
    expect(bindingMatches(keyEvent({ key: "m", ctrl: true, meta: true }), { key: "m", ctrl: true })).toBe(false);
  });

  it("tries overrides first and replaces all chords of their command", () => {
    let o = setKeyOverride({}, "premiere", "timeline:mark-in", [{ key: "u", shift: false }]);
    expect(match("premiere", { key: "u" }, o)).toBe("timeline:mark-in");
    expect(match("premiere", { key: "i" }, o)).toBeNull();
    expect(match("premiere", { key: "u" })).toBeNull();
    expect(match("premiere", { key: "i" })).toBe("timeline:mark-in");
    o = setKeyOverride({}, "premiere", "timeline:mark-in", []);
    expect(match("premiere", { key: "i" }, o)).toBeNull();
    o = setKeyOverride({}, "premiere", "timeline:play-forward", [{ key: "k", shift: false }]);
    expect(match("premiere", { key: "k" }, o)).toBe("timeline:play-forward");
    expect(match("premiere", { key: "l" }, o)).toBeNull();
    // Another profile's overrides do not apply.
    expect(match("resolve", { key: "k" }, o)).toBe("timeline:stop");
  });
});

describe("the global key handler", () => {
  let dispose: (() => void) | undefined;
  afterEach(() => {
    dispose?.();
    dispose = undefined;
    document.body.innerHTML = "";
  });

  function install(bindings: readonly KeyBinding[] | (() => readonly KeyBinding[])): string[] {
    const ran: string[] = [];
    const handlers = Object.fromEntries(timelineCommands.map((c) => [c.id, () => ran.push(c.id)]));
    createRoot((d) => {
      dispose = d;
      useKeyBindings(bindings, handlers);
    });
    return ran;
  }

  it("runs matched commands, prevents their default, and leaves other keys alone", () => {
    const ran = install(defaultBindings("premiere"));
    const hit = keyEvent({ key: "i" });
    document.body.dispatchEvent(hit);
    const miss = keyEvent({ key: "y" });
    document.body.dispatchEvent(miss);
    expect(ran).toEqual(["timeline:mark-in"]);
    expect(hit.defaultPrevented).toBe(true);
    expect(miss.defaultPrevented).toBe(false);
    // Auto-repeat presses run again.
    document.body.dispatchEvent(keyEvent({ key: ".", code: "Period" }, { repeat: true }));
    document.body.dispatchEvent(keyEvent({ key: ".", code: "Period" }, { repeat: true }));
    expect(ran.slice(1)).toEqual(["timeline:overwrite-edit", "timeline:overwrite-edit"]);
  });

  it("keeps keys typed into inputs, text areas, drop-down lists and editable content, also inside a shadow root", () => {
    const ran = install(defaultBindings("premiere"));
    const input = document.createElement("input");
    const area = document.createElement("textarea");
    // A focused list picks its entry by the letters typed and moves with the arrows.
    const list = document.createElement("select");
    const editable = document.createElement("div");
    editable.contentEditable = "true";
    // jsdom does not compute isContentEditable; the attribute is what the page sets.
    Object.defineProperty(editable, "isContentEditable", { value: true });
    const host = document.createElement("div");
    const shadowInput = document.createElement("input");
    host.attachShadow({ mode: "open" }).append(shadowInput);
    document.body.append(input, area, list, editable, host);
    for (const el of [input, area, list, editable, shadowInput]) {
      for (const key of ["i", "ArrowDown"]) {
        const e = keyEvent({ key });
        el.dispatchEvent(e);
        expect(e.defaultPrevented).toBe(false);
      }
    }
    expect(ran).toEqual([]);
    // A plain element in the same shadow root does not count as a text field.
    const button = document.createElement("button");
    host.shadowRoot!.append(button);
    button.dispatchEvent(keyEvent({ key: "i" }));
    expect(ran).toEqual(["timeline:mark-in"]);
  });

  it("reads the bindings anew on every press and stops listening when disposed", () => {
    let overrides: KeyOverrides = {};
    const ran = install(() => effectiveBindings("premiere", overrides));
    window.dispatchEvent(keyEvent({ key: "u" }));
    overrides = setKeyOverride(overrides, "premiere", "timeline:mark-out", [{ key: "u" }]);
    window.dispatchEvent(keyEvent({ key: "u" }));
    expect(ran).toEqual(["timeline:mark-out"]);
    dispose?.();
    dispose = undefined;
    window.dispatchEvent(keyEvent({ key: "u" }));
    expect(ran).toEqual(["timeline:mark-out"]);
  });

  it("judges the text field by the given origin, as a pop-out window forwards its keys", () => {
    const ran: string[] = [];
    const handlers = { "timeline:mark-in": () => void ran.push("mark-in") };
    const input = document.createElement("input");
    const e = keyEvent({ key: "i" });
    expect(handleKeyDown(e, defaultBindings("premiere"), handlers, input)).toBe(false);
    expect(handleKeyDown(e, defaultBindings("premiere"), handlers, document.body)).toBe(true);
    expect(ran).toEqual(["mark-in"]);
    expect(e.defaultPrevented).toBe(true);
  });

  it("leaves a matched chord alone when no handler is given for it", () => {
    createRoot((d) => {
      dispose = d;
      useKeyBindings(defaultBindings("premiere"), {});
    });
    const e = keyEvent({ key: "i" });
    window.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(false);
  });
});
