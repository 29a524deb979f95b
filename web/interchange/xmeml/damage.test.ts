// Damaged FCP7 XML: a file cut off in transit is flagged, not taken for a
// shorter cut; a file that only misses an inner end tag is not; numbers that
// hold something else are named.
import { describe, expect, it } from "vitest";
import { counterIds, demoFixture, writerInput } from "../testing/fixture";
import type { ExportWarning } from "../warnings";
import { sequenceToXmeml } from "../xmeml";
import { parseXmeml, type XmemlImport } from "./import";

function ok(text: string): XmemlImport {
  const r = parseXmeml(text, { idFactory: counterIds("x") });
  if ("error" in r) throw new Error(`import failed: ${r.error.message}`);
  return r;
}

const demo = sequenceToXmeml(writerInput(demoFixture(), { target: "neutral" })).text;
const cutOff = (ws: ExportWarning[]) => ws.filter((w) => w.subject === "cut off");

describe("a cut-off FCP7 XML file", () => {
  // Cut points between tags and inside text, from just inside the sequence to
  // just before the root's end tag, the file's middle among them.
  const seqStart = demo.indexOf("<sequence") + 30;
  const rootEnd = demo.lastIndexOf("</xmeml>");
  const ends = [...demo.matchAll(/>/g)].map((m) => m.index! + 1).filter((i) => i > seqStart && i <= rootEnd);
  const points = Array.from({ length: 8 }, (_, k) => ends[Math.floor((k * (ends.length - 1)) / 7)]);
  points.push(ends.find((i) => i >= demo.length / 2)!);
  points.push(demo.indexOf("<name>B002") + "<name>B0".length);

  it.each(points.map((p) => [p]))("is flagged first among the warnings when cut at %i", (at) => {
    const text = demo.slice(0, at);
    const r = ok(text);
    const lastTag = [...text.matchAll(/<([A-Za-z][^\s/>]*)/g)].pop()![1];
    expect(r.warnings[0]).toEqual({
      code: "MALFORMED",
      message: `the file ends before </xmeml> — it looks cut off after <${lastTag}>, and whatever followed is missing`,
      subject: "cut off",
    });
    expect(cutOff(r.warnings)).toHaveLength(1);
  });

  it("is not flagged when whole, nor when only an inner end tag is missing", () => {
    expect(cutOff(ok(demo).warnings)).toEqual([]);
    const k = demo.indexOf("</name>", demo.indexOf("<clipitem"));
    const sloppy = demo.slice(0, k) + demo.slice(k + "</name>".length);
    const r = ok(sloppy);
    expect(cutOff(r.warnings)).toEqual([]);
    // A root without its wrapper, cut off, is flagged by its own name.
    const seq = demo.slice(demo.indexOf("<sequence"), demo.indexOf("</sequence>"));
    expect(cutOff(ok(seq).warnings).map((w) => w.message)).toEqual([
      "the file ends before </sequence> — it looks cut off after <blue>, and whatever followed is missing",
    ]);
  });

  it("stays an error when the cut leaves no sequence or falls inside a tag", () => {
    expect(parseXmeml(demo.slice(0, demo.indexOf("<sequence")))).toEqual({
      error: { code: "NO_SEQUENCE", message: "no <sequence> element found" },
    });
    expect(parseXmeml(demo.slice(0, demo.indexOf("<clipitem") + 5))).toEqual({
      error: { code: "MALFORMED", message: "not well-formed XML" },
    });
  });
});

describe("numbers that are not numbers", () => {
  /** The demo file with the n-th (0-based) match of `find` after `after` replaced. */
  const damaged = (after: string, find: string, by: string) => {
    const from = demo.indexOf(after);
    const at = demo.indexOf(find, from);
    expect(from >= 0 && at >= 0, `${after} … ${find}`).toBe(true);
    return demo.slice(0, at) + by + demo.slice(at + find.length);
  };
  const malformed = (r: XmemlImport) => r.warnings.filter((w) => w.code === "MALFORMED").map((w) => w.message);

  it.each([
    [
      "a clip's in",
      damaged('<clipitem id="clipitem-2">', "<in>", "<in>ten"),
      '<in> of clipitem "B002" holds "ten48", which is not a number — it was read as missing',
    ],
    [
      "a clip's start",
      damaged('<clipitem id="clipitem-1">', "<start>0", "<start>zero"),
      '<start> of clipitem "A001 take 1" holds "zero", which is not a number — it was read as missing',
    ],
    [
      "the sequence's ntsc flag",
      damaged("<sequence", "<ntsc>FALSE", "<ntsc>no"),
      '<rate><ntsc> of sequence "Demo Cut" holds "no", which is neither TRUE nor FALSE — it was read as FALSE',
    ],
    [
      "the sequence's width",
      damaged("<samplecharacteristics>", "<width>1920", "<width>full HD"),
      '<media><video><format><samplecharacteristics><width> of sequence "Demo Cut" holds "full HD", which is not a number — it was read as missing',
    ],
    [
      "the sequence's sample rate",
      damaged("<audio>\n        <format>", "<samplerate>48000", "<samplerate>48 kHz"),
      '<media><audio><format><samplecharacteristics><samplerate> of sequence "Demo Cut" holds "48 kHz", which is not a number — it was read as missing',
    ],
    [
      "a file's duration",
      damaged('<file id="file-2">', "<duration>480", "<duration>20 s"),
      '<duration> of file "file-2" holds "20 s", which is not a number — it was read as missing',
    ],
    [
      "a transition's end",
      damaged("<transitionitem>", "<end>", "<end>x"),
      '<end> of transitionitem on V1 holds "x51", which is not a number — it was read as missing',
    ],
  ])("names %s", (_, text, message) => {
    const r = ok(text);
    expect(malformed(r)).toEqual([message]);
  });

  it("names the first twenty and counts the rest", () => {
    const text = demo.replace(/<timebase>(\d+)<\/timebase>/g, "<timebase>$1 fps</timebase>").replace(/<ntsc>FALSE/g, "<ntsc>no");
    const bad = malformed(ok(text));
    expect(bad).toHaveLength(21);
    expect(bad[0]).toBe('<rate><timebase> of sequence "Demo Cut" holds "24 fps", which is not a number — it was read as missing');
    expect(bad[1]).toBe('<rate><ntsc> of sequence "Demo Cut" holds "no", which is neither TRUE nor FALSE — it was read as FALSE');
    expect(bad[20]).toMatch(/^\d+ more value\(s\) that should be numbers or TRUE\/FALSE hold something else$/);
  });

  it("leaves sound numbers, an empty value and a reference file alone", () => {
    expect(malformed(ok(demo))).toEqual([]);
    expect(malformed(ok(demo.replace("<in>-1</in>", "<in></in>")))).toEqual([]);
  });
});
