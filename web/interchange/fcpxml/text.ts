// The forms FCPXML attribute values take: times at one rate, numbers with at
// most six decimals, and text escaped only where it needs it.
import { gcd } from "../../model";
import { decimalText } from "../common";
import { fcpxmlTime, reduceRational } from "../time";
import { escapeXmlAttr, stripXmlControlChars } from "../xml";

/** Attribute numbers: at most six decimals. */
export const n6 = (v: number) => decimalText(v, 6);

// Anything an attribute value needs changed for: a character to escape or one to remove.
const ATTR_WORK = /[&<>"'\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;

/** An attribute's value as xmlAttr writes it. */
export function attrValue(text: string): string {
  return ATTR_WORK.test(text) ? escapeXmlAttr(stripXmlControlChars(text)) : text;
}

/**
 * fcpxmlTime for one rate, followed by `after`. A time's reduction depends
 * only on its numerator modulo the rate's numerator, so the divisor and the
 * text after the numerator are kept per residue, and a time costs one
 * remainder and one number's text.
 */
export function fcpxmlTimeAt(rate: { num: number; den: number }, after = ""): (frames: number) => string {
  const { num, den } = rate;
  if (!Number.isInteger(num) || !Number.isInteger(den) || num <= 0 || num > 65536 || den <= 0) {
    return (frames) => fcpxmlTime(frames, rate) + after;
  }
  const zero = "0s" + after;
  const divisors = new Int32Array(num);
  const tails: string[] = [];
  return (frames) => {
    const f = Math.trunc(frames);
    if (f === 0) return zero;
    const n = f * den;
    const r = Math.abs(n) % num;
    if (!(r >= 0)) return fcpxmlTime(frames, rate) + after;
    let g = divisors[r];
    if (g === 0) {
      divisors[r] = g = gcd(num, r);
      const d = num / g;
      tails[r] = (d === 1 ? "s" : "/" + d + "s") + after;
    }
    return String(n / g) + tails[r];
  };
}

export type Seconds = { num: number; den: number };

export function addSeconds(a: Seconds, b: Seconds): Seconds {
  return reduceRational(a.num * b.den + b.num * a.den, a.den * b.den);
}

export function secondsText(r: Seconds): string {
  const x = reduceRational(r.num, r.den);
  if (x.num === 0) return "0s";
  return x.den === 1 ? `${x.num}s` : `${x.num}/${x.den}s`;
}
