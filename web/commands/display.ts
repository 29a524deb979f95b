// How chords read on screen: Apple's glyphs on Apple systems, words elsewhere.
import type { OverrideBinding } from "./keymaps";
import { bindingsForCommand, type KeyOverrides } from "./overrides";

export interface PlatformStyle {
  apple: boolean;
}

export type ModifierName = "cmdOrCtrl" | "ctrl" | "alt" | "shift";

export interface NavigatorLike {
  platform?: string;
  userAgent?: string;
}

export function isApplePlatform(nav: NavigatorLike | null | undefined): boolean {
  if (!nav) return false;
  return /Mac|iPhone|iPad|iPod/.test(`${nav.platform ?? ""} ${nav.userAgent ?? ""}`);
}

const platformKeys: Record<string, [apple: string, other: string]> = {
  Backspace: ["⌫", "Backspace"],
  Delete: ["Del", "Delete"],
  Enter: ["↵", "Enter"],
  Tab: ["⇥", "Tab"],
};

const sharedKeys: Record<string, string> = {
  " ": "Space",
  ArrowLeft: "←",
  ArrowRight: "→",
  ArrowUp: "↑",
  ArrowDown: "↓",
  Escape: "Esc",
};

export function keyLabel(key: string, style: PlatformStyle): string {
  const p = platformKeys[key];
  if (p) return style.apple ? p[0] : p[1];
  const s = sharedKeys[key];
  if (s) return s;
  return key.length === 1 ? key.toUpperCase() : key;
}

const modifiers: Record<ModifierName, [apple: string, other: string]> = {
  cmdOrCtrl: ["⌘", "Ctrl"],
  ctrl: ["⌃", "Ctrl"],
  alt: ["⌥", "Alt"],
  shift: ["⇧", "Shift"],
};

export function modifierLabel(name: ModifierName, style: PlatformStyle): string {
  return modifiers[name][style.apple ? 0 : 1];
}

export function formatBinding(binding: OverrideBinding, style: PlatformStyle): string {
  const key = keyLabel(binding.key, style);
  if (style.apple) {
    let s = "";
    if (binding.ctrl) s += "⌃";
    if (binding.alt) s += "⌥";
    if (binding.shift === true) s += "⇧";
    if (binding.cmdOrCtrl) s += "⌘";
    return s + key;
  }
  const parts: string[] = [];
  if (binding.ctrl || binding.cmdOrCtrl) parts.push("Ctrl");
  if (binding.alt) parts.push("Alt");
  if (binding.shift === true) parts.push("Shift");
  parts.push(key);
  return parts.join("+");
}

/** The command's primary chord as text, or "" when it has no key. */
export function shortcutLabel(profileId: string, commandId: string, style: PlatformStyle, overrides: KeyOverrides = {}): string {
  const first = bindingsForCommand(profileId, overrides, commandId)[0];
  return first ? formatBinding(first, style) : "";
}
