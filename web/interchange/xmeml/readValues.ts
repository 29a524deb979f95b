// Values of an FCP7 interchange XML document as the reader takes them: text,
// numbers and flags of child elements, rates, timecodes, effect parameters,
// transition spans and marker colours. A value that is missing or not a
// number reads as the default the caller gives.
import { makeRate, type Rational } from "../../model";
import { parseTimecodeAt } from "../time";
import type { XmlNode } from "../xmlnode";

export function childText(node: XmlNode | null, name: string): string | undefined {
  const c = node?.child(name);
  return c ? c.allText().trim() : undefined;
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/** Trimmed text as a decimal number, or undefined. */
export function numberOf(t: string): number | undefined {
  if (!DECIMAL.test(t)) return undefined;
  // "1e400" reads as Infinity, which no frame, size or level can be.
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

export function num(node: XmlNode | null, name: string): number | undefined {
  const t = childText(node, name);
  return t === undefined ? undefined : numberOf(t);
}

export function int(node: XmlNode | null, name: string, dflt: number): number {
  const n = num(node, name);
  return n === undefined ? dflt : Math.round(n);
}

export function flagOf(node: XmlNode | null, name: string): boolean | undefined {
  const t = childText(node, name);
  return t === undefined ? undefined : t.toUpperCase() === "TRUE";
}

/** Follows direct children by name. */
export function path(node: XmlNode | null, ...names: string[]): XmlNode | null {
  let cur = node;
  for (const n of names) cur = cur?.child(n) ?? null;
  return cur;
}

export function readXmemlRate(node: XmlNode | null): Rational | null {
  const rate = node?.child("rate") ?? null;
  const tb = int(rate, "timebase", 0);
  if (!rate || tb <= 0) return null;
  return flagOf(rate, "ntsc") ? makeRate(tb * 1000, 1001) : makeRate(tb, 1);
}

export function readTimecodeFrames(tc: XmlNode | null, rate: Rational): number {
  if (!tc) return 0;
  const f = num(tc, "frame");
  if (f !== undefined) return Math.round(f);
  const s = childText(tc, "string");
  if (!s) return 0;
  try {
    return parseTimecodeAt(s, rate);
  } catch {
    return 0;
  }
}

export function positive(v: number, dflt: number): number {
  return Number.isFinite(v) && v >= 1 ? Math.round(v) : dflt;
}

export function dbFromLevel(level: number): number {
  if (level <= 0) return -96;
  return Math.round(20 * Math.log10(level) * 1e4) / 1e4;
}

export function parameterOf(effect: XmlNode, id: string, fallbackToFirst: boolean): XmlNode | null {
  const params = effect.childrenNamed("parameter");
  return params.find((p) => childText(p, "parameterid") === id) ?? (fallbackToFirst ? (params[0] ?? null) : null);
}

export function paramValue(effect: XmlNode, id: string, dflt: number): number {
  return num(parameterOf(effect, id, false), "value") ?? dflt;
}

/** A transition item's frames: its start and end, its edit frame by its alignment, and its length (two frames at least). */
export type TransitionSpan = { start: number; end: number; edit: number; durFrames: number; alignment: "start" | "end" | "center" };

export function transitionSpan(item: XmlNode): TransitionSpan | null {
  const start = int(item, "start", -1);
  const end = int(item, "end", -1);
  if (start < 0 || end <= start) return null;
  const durFrames = Math.max(2, end - start);
  const a = (childText(item, "alignment") ?? "center").toLowerCase();
  const alignment = a.startsWith("start") ? "start" : a.startsWith("end") ? "end" : "center";
  const edit = alignment === "start" ? start : alignment === "end" ? end : start + Math.floor(durFrames / 2);
  return { start, end, edit, durFrames, alignment };
}

/** 8-bit or 16-bit components as #rrggbb; white where a component is missing. */
export function markerColor(color: XmlNode | null): string {
  const parts = ["red", "green", "blue"].map((k) => num(color, k));
  if (parts.some((p) => p === undefined)) return "#ffffff";
  return (
    "#" +
    parts
      .map((p) => {
        let v = p!;
        if (v > 255) v /= 257;
        v = Math.min(255, Math.max(0, Math.round(v)));
        return v.toString(16).padStart(2, "0");
      })
      .join("")
  );
}
