// Matching key presses to chords, and the steps of the global key handler.
// Typed against the few event fields it reads, so it runs without a DOM.
import type { KeyBinding, OverrideBinding } from "./keymaps";

export interface KeyEventLike {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  target: unknown;
  composedPath?: () => unknown[];
  preventDefault(): void;
}

const LETTER = /^[a-z]$/i;

export function bindingMatches(event: KeyEventLike, binding: OverrideBinding): boolean {
  if (binding.code !== undefined) {
    if (event.code !== binding.code) return false;
  } else if (binding.key.length === 1 && event.key.length === 1) {
    if (event.key.toLowerCase() !== binding.key.toLowerCase()) return false;
  } else if (event.key !== binding.key) {
    return false;
  }
  if (binding.ctrl === true) {
    if (!event.ctrlKey || event.metaKey) return false;
  } else if ((binding.cmdOrCtrl === true) !== (event.ctrlKey || event.metaKey)) {
    return false;
  }
  if ((binding.alt === true) !== event.altKey) return false;
  if (binding.shift !== undefined) return binding.shift === event.shiftKey;
  // Shift is free for symbols ("+" needs it on some layouts) but not for letters.
  return !(LETTER.test(binding.key) && event.shiftKey);
}

/** The first match that gives `shift` wins at once; else the first match. */
export function matchBinding(event: KeyEventLike, bindings: readonly KeyBinding[]): string | undefined {
  let first: string | undefined;
  for (const b of bindings) {
    if (!bindingMatches(event, b)) continue;
    if (b.shift !== undefined) return b.command;
    first ??= b.command;
  }
  return first;
}

interface ElementLike {
  nodeType: number;
  tagName: string;
  isContentEditable?: boolean;
}

function isElement(v: unknown): v is ElementLike {
  return typeof v === "object" && v !== null && (v as ElementLike).nodeType === 1;
}

/** Where the event started: the first entry of its composed path when that is an element. */
export function eventOrigin(event: Pick<KeyEventLike, "target" | "composedPath">): unknown {
  const first = event.composedPath?.()[0];
  return isElement(first) ? first : event.target;
}

export function isTextEntry(el: unknown): boolean {
  if (!isElement(el)) return false;
  const tag = el.tagName.toUpperCase();
  // A drop-down list takes letters (to pick an entry) and arrows like a field does.
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable === true;
}

export type KeyHandlers = Readonly<Record<string, ((event: KeyEventLike) => void) | undefined>>;

/**
 * One keydown: text fields keep their keys; a matched chord with a handler
 * has its default action prevented and runs. Answers whether it ran.
 * `origin` lets a pop-out window judge the text field by the event's target.
 */
export function handleKeyDown(
  event: KeyEventLike,
  bindings: readonly KeyBinding[],
  handlers: KeyHandlers,
  origin: unknown = eventOrigin(event),
): boolean {
  if (isTextEntry(origin)) return false;
  const command = matchBinding(event, bindings);
  if (command === undefined) return false;
  const handler = handlers[command];
  if (!handler) return false;
  event.preventDefault();
  handler(event);
  return true;
}
