// The text of an edit decision list: its header and each event's lines.
// Reels, channel codes, timecodes and record ranges repeat from line to
// line, so each is made once and kept.
import { formatTimecode, type Rational } from "../../model";
import { TextChunks } from "../common";
import { CMX_CHANNEL_CODES, type EdlEvent } from "./events";

// Printable ASCII words separated by single spaces: already clean.
const CLEAN_EDL_TEXT = /^(?:[\x21-\x7E]+(?: [\x21-\x7E]+)*)?$/;

export function sanitizeEdlText(text: string): string {
  if (CLEAN_EDL_TEXT.test(text ?? "")) return text ?? "";
  return (text ?? "")
    .replace(/[^\x20-\x7E]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

/** make(frame), keeping the latest text of each frame by its low bits. */
function latestByFrame(make: (frame: number) => string): (frame: number) => string {
  const frames = new Float64Array(4096).fill(NaN);
  const texts: string[] = new Array(4096);
  return (f) => {
    const slot = f & 4095;
    if (frames[slot] === f) return texts[slot];
    frames[slot] = f;
    return (texts[slot] = make(f));
  };
}

// A cut's transition field and its empty operand.
const CUT = "C        ";

export interface EdlLayout {
  m2Lines: boolean;
  sourceFileComments: boolean;
  audLine: boolean;
}

/** Writes events, in the order given, under the title and frame-count mode lines. */
export class EdlLines {
  private readonly out = new TextChunks();
  // The sequence rate is already checked. An event's record in is mostly the
  // one before's record out, and events on other channels share both: the
  // latest text of each frame, by a few low bits, is kept.
  private readonly tc: (frame: number) => string;
  // A timecode and the space after it, kept the same way as the timecodes.
  private readonly tcSpace: (frame: number) => string;
  private readonly reelWidth: number;
  // Reels and channel codes repeat: each is padded once.
  private readonly padded = new Map<string, string>();
  private readonly paddedCodes: Record<string, string> = {};
  // What a line holds between its number and its timecodes, per reel and channel code.
  private readonly heads = new Map<string, Map<string, string>>();
  // Record ranges repeat across channels: the latest text of each, by the record in's low bits.
  private readonly recIns = new Float64Array(1024).fill(NaN);
  private readonly recOuts = new Float64Array(1024);
  private readonly recTexts: string[] = new Array(1024);
  // A media's source file comment, once per path.
  private readonly sourceLines = new Map<string, string>();

  constructor(
    private readonly layout: EdlLayout,
    seqRate: Rational,
    dropFrame: boolean,
    events: readonly EdlEvent[],
  ) {
    this.tc = latestByFrame((f) => formatTimecode(f, seqRate, dropFrame));
    this.tcSpace = latestByFrame((f) => this.tc(f) + " ");
    // A loop, not a spread: a spread of every event overflows the call stack on long timelines.
    let reelWidth = 8;
    for (const e of events) reelWidth = Math.max(reelWidth, e.reel.length, e.outgoing?.reel.length ?? 0);
    this.reelWidth = reelWidth;
    for (const [k, v] of Object.entries(CMX_CHANNEL_CODES)) this.paddedCodes[k] = v.padEnd(4);
  }

  /** TITLE, FCM and, where the layout has it and A3 or A4 are used, AUD. */
  header(title: string, dropFrame: boolean, events: readonly EdlEvent[]): void {
    this.out.line(`TITLE: ${title}`);
    this.out.line(`FCM: ${dropFrame ? "DROP FRAME" : "NON-DROP FRAME"}`);
    if (this.layout.audLine) {
      const used = (ch: string) => events.some((e) => e.channel.split(",").includes(ch));
      const aud = [used("A3") ? "3" : null, used("A4") ? "4" : null].filter(Boolean);
      if (aud.length) this.out.line(`AUD ${aud.join("    ")}`);
    }
  }

  /** The event numbered i + 1: its lines go out as one piece. */
  event(e: EdlEvent, i: number): void {
    const no = i < 99 ? (i < 9 ? "00" : "0") + (i + 1) : String(i + 1);
    const code = this.paddedCodes[e.channel];
    let text = "";
    if (e.outgoing) text = this.line(no, e.outgoing.reel, code, CUT, e.outgoing.srcFrame, e.outgoing.srcFrame, e.recIn, e.recIn);
    const trOperand = e.transition === "D" ? "D    " + String(Math.min(999, e.operand)).padStart(3, "0") + " " : CUT;
    text += this.line(no, e.reel, code, trOperand, e.srcIn, e.srcOut, e.recIn, e.recOut);
    if (this.layout.m2Lines && e.m2Speed !== null) {
      text += `M2   ${this.padReel(e.reel)} ${e.m2Speed.toFixed(1).padStart(5, "0")}${" ".repeat(16)}${this.tc(e.srcIn)}\n`;
    }
    text += "* FROM CLIP NAME: " + (e.outgoing ? e.outgoing.name : e.name) + "\n";
    if (e.outgoing) text += "* TO CLIP NAME: " + e.name + "\n";
    if (this.layout.sourceFileComments && e.path) text += this.sourceLine(e.path);
    this.out.push(text);
  }

  text(): string {
    return this.out.text();
  }

  private padReel(reel: string): string {
    let p = this.padded.get(reel);
    if (p === undefined) this.padded.set(reel, (p = reel.padEnd(this.reelWidth)));
    return p;
  }

  private headOf(reel: string, code: string): string {
    let byCode = this.heads.get(reel);
    if (byCode === undefined) this.heads.set(reel, (byCode = new Map()));
    let h = byCode.get(code);
    if (h === undefined) byCode.set(code, (h = "  " + this.padReel(reel) + " " + code + "  "));
    return h;
  }

  private recordRange(ri: number, ro: number): string {
    const slot = ri & 1023;
    if (this.recIns[slot] === ri && this.recOuts[slot] === ro) return this.recTexts[slot];
    this.recIns[slot] = ri;
    this.recOuts[slot] = ro;
    return (this.recTexts[slot] = this.tcSpace(ri) + this.tc(ro) + "\n");
  }

  private line(no: string, reel: string, code: string, trOperand: string, si: number, so: number, ri: number, ro: number): string {
    return no + this.headOf(reel, code) + trOperand + this.tcSpace(si) + this.tcSpace(so) + this.recordRange(ri, ro);
  }

  private sourceLine(path: string): string {
    let l = this.sourceLines.get(path);
    if (l === undefined) this.sourceLines.set(path, (l = `* SOURCE FILE: ${sanitizeEdlText(path)}\n`));
    return l;
  }
}
