// The small pieces of FCP7 interchange XML every part of its writer uses:
// numbers and flags as text, rates, timecodes, effect parameters and ticks.
import type { Rational } from "../../model";
import { decimalText } from "../common";
import { PREMIERE_TICKS_PER_SECOND, premiereTicks, timecodeAt, xmemlRate } from "../time";
import { xmlElement as el, type XmlBuilderNode, type XmlOut } from "../xml";

export const int = (v: number) => String(Math.trunc(v) || 0);
export const flag = (v: boolean) => (v ? "TRUE" : "FALSE");
export const motion = (v: number) => decimalText(v, 8);
export const text = (name: string, value: string | number) => el(name, {}, [typeof value === "number" ? int(value) : value]);

export function rateOut(o: XmlOut, rate: Rational): void {
  o.repeat(`rate ${rate.num}/${rate.den}`, (b) => {
    const r = xmemlRate(rate);
    b.start("rate").leaf("timebase", int(r.timebase)).leaf("ntsc", flag(r.ntsc)).close();
  });
}

export function timecodeOut(o: XmlOut, frames: number, rate: Rational, dropFrame: boolean, reel: string | null): void {
  const df = dropFrame && [30, 60].includes(xmemlRate(rate).timebase);
  o.start("timecode");
  rateOut(o, rate);
  o.leaf("string", timecodeAt(frames, rate, df))
    .leaf("frame", int(frames))
    .leaf("displayformat", df ? "DF" : "NDF");
  if (reel) o.start("reel").leaf("name", reel).close();
  o.close();
}

export function parameter(name: string, id: string, min: string, max: string, value: string): XmlBuilderNode {
  return el("parameter", {}, [
    text("name", name),
    text("parameterid", id),
    text("valuemin", min),
    text("valuemax", max),
    text("value", value),
  ]);
}

export function motionEffect(name: string, id: string, params: XmlBuilderNode[]): XmlBuilderNode {
  return el("filter", {}, [
    el("effect", {}, [
      text("name", name),
      text("effectid", id),
      text("effectcategory", "motion"),
      text("effecttype", "motion"),
      text("mediatype", "video"),
      ...params,
    ]),
  ]);
}

const ZEROS = ["", "0", "00", "000", "0000", "00000", "000000", "0000000"];
/** A positive safe integer as text, in two parts small enough to skip the general double-to-text path. */
function bigIntegerText(t: number): string {
  const hi = Math.trunc(t / 1e8);
  const lo = String(t - hi * 1e8);
  return String(hi) + ZEROS[8 - lo.length] + lo;
}

/** Premiere ticks as text; exact in doubles when a frame is a whole number of ticks. */
export function ticksText(frames: number, rate: Rational): string {
  const scaled = rate.den * PREMIERE_TICKS_PER_SECOND;
  if (Number.isSafeInteger(scaled) && Number.isInteger(rate.num) && scaled % rate.num === 0) {
    const t = Math.trunc(frames) * (scaled / rate.num);
    if (Number.isSafeInteger(t)) return t >= 1e9 ? bigIntegerText(t) : String(t);
  }
  return premiereTicks(frames, rate).toString();
}
