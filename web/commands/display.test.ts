import { describe, expect, it } from "vitest";
import { formatBinding, isApplePlatform, keyLabel, modifierLabel, shortcutLabel } from "./display";
import type { OverrideBinding } from "./keymaps";
import { setKeyOverride } from "./overrides";

const apple = { apple: true };
const other = { apple: false };

describe("chord labels", () => {
  it.each<[OverrideBinding, string, string]>([
    [{ key: "z", cmdOrCtrl: true, shift: true }, "⇧⌘Z", "Ctrl+Shift+Z"],
    [{ key: "x", alt: true, code: "KeyX" }, "⌥X", "Alt+X"],
    [{ key: "m", ctrl: true, code: "KeyM" }, "⌃M", "Ctrl+M"],
    [{ key: "m", ctrl: true, shift: true }, "⌃⇧M", "Ctrl+Shift+M"],
    [{ key: "l", cmdOrCtrl: true, alt: true, code: "KeyL" }, "⌥⌘L", "Ctrl+Alt+L"],
    [{ key: "z", cmdOrCtrl: true, shift: false }, "⌘Z", "Ctrl+Z"],
    [{ key: " " }, "Space", "Space"],
    [{ key: "ArrowLeft", shift: false }, "←", "←"],
    [{ key: "ArrowDown", shift: true }, "⇧↓", "Shift+↓"],
    [{ key: "Backspace" }, "⌫", "Backspace"],
    [{ key: "Delete", shift: true }, "⇧Del", "Shift+Delete"],
    [{ key: "Enter" }, "↵", "Enter"],
    [{ key: "Tab" }, "⇥", "Tab"],
    [{ key: "Escape" }, "Esc", "Esc"],
    [{ key: "F12", shift: true }, "⇧F12", "Shift+F12"],
    [{ key: "\\" }, "\\", "\\"],
    [{ key: "Home" }, "Home", "Home"],
  ])("%o reads %s on Apple and %s elsewhere", (binding, onApple, elsewhere) => {
    expect(formatBinding(binding, apple)).toBe(onApple);
    expect(formatBinding(binding, other)).toBe(elsewhere);
  });

  it("names keys and modifiers per platform", () => {
    expect(keyLabel("a", other)).toBe("A");
    expect(keyLabel("F9", apple)).toBe("F9");
    expect(["cmdOrCtrl", "ctrl", "alt", "shift"].map((m) => modifierLabel(m as "ctrl", apple))).toEqual(["⌘", "⌃", "⌥", "⇧"]);
    expect(["cmdOrCtrl", "ctrl", "alt", "shift"].map((m) => modifierLabel(m as "ctrl", other))).toEqual(["Ctrl", "Ctrl", "Alt", "Shift"]);
  });

  it("shows a command's primary chord, its override, or nothing", () => {
    expect(shortcutLabel("premiere", "timeline:zoom-in", other)).toBe("=");
    expect(shortcutLabel("finalcut", "timeline:redo", apple)).toBe("⇧⌘Z");
    expect(shortcutLabel("avid", "timeline:mark-in", other)).toBe("I");
    expect(shortcutLabel("", "timeline:ripple-delete", other)).toBe("Shift+Delete");
    expect(shortcutLabel("premiere", "timeline:close-gap", apple)).toBe("");
    const o = setKeyOverride({}, "premiere", "timeline:mark-in", [{ key: "u", alt: true, code: "KeyU" }]);
    expect(shortcutLabel("premiere", "timeline:mark-in", apple, o)).toBe("⌥U");
    expect(shortcutLabel("premiere", "timeline:undo", apple, setKeyOverride({}, "premiere", "timeline:undo", []))).toBe("");
  });

  it("recognises Apple systems by platform or user agent", () => {
    expect(isApplePlatform({ platform: "MacIntel", userAgent: "" })).toBe(true);
    expect(isApplePlatform({ platform: "", userAgent: "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)" })).toBe(true);
    expect(isApplePlatform({ userAgent: "iPhone" })).toBe(true);
    expect(isApplePlatform({ platform: "Win32", userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)" })).toBe(false);
    expect(isApplePlatform({ platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux x86_64)" })).toBe(false);
    expect(isApplePlatform({})).toBe(false);
    expect(isApplePlatform(undefined)).toBe(false);
  });
});
