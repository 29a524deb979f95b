// The check a demuxed file passes before it reaches the bin: every number
// it states is one the editor can work with.
import type { Rational } from "../model";
import type { DemuxResult } from "./demuxTypes";
import { MATROSKA_LABEL, MediaImportError, MP4_LABEL } from "./mediaImportError";

/** The largest picture side a container field can state (MP4's is 16 bits). */
const MAX_PICTURE_SIDE = 65535;

const isCount = (v: number, max = Number.MAX_SAFE_INTEGER) => Number.isInteger(v) && v >= 0 && v <= max;
const isRatio = (r: Rational) => Number.isSafeInteger(r.num) && Number.isSafeInteger(r.den) && r.num > 0 && r.den > 0;

function firstFault(d: DemuxResult): string | null {
  if (!Number.isFinite(d.durationSec) || d.durationSec < 0) return `its duration reads as ${d.durationSec} s`;
  const v = d.video;
  if (v) {
    if (!isCount(v.codedWidth, MAX_PICTURE_SIDE)) return `its picture width reads as ${v.codedWidth}`;
    if (!isCount(v.codedHeight, MAX_PICTURE_SIDE)) return `its picture height reads as ${v.codedHeight}`;
    if (!isRatio(v.pixelAspect)) return `its pixel aspect reads as ${v.pixelAspect.num}:${v.pixelAspect.den}`;
    if (v.nominalRate && !isRatio(v.nominalRate)) return `its frame rate reads as ${v.nominalRate.num}/${v.nominalRate.den}`;
    if (!Number.isFinite(v.fps) || v.fps <= 0) return `its frame rate reads as ${v.fps}`;
    if (v.ptsSeconds.some((t) => !Number.isFinite(t))) return "a frame's time is not a finite number";
  }
  const a = d.audio;
  if (a) {
    if (!isCount(a.sampleRate) || a.sampleRate === 0) return `its sample rate reads as ${a.sampleRate}`;
    if (!isCount(a.numberOfChannels) || a.numberOfChannels === 0) return `its channel count reads as ${a.numberOfChannels}`;
  }
  for (const list of [v?.samples ?? [], a?.samples ?? []]) {
    for (const s of list) if (!Number.isFinite(s.ctsUs) || !Number.isFinite(s.dtsUs)) return "a sample's time is not a finite number";
  }
  return null;
}

/**
 * A demux result the editor can work with, or "malformed": damaged numbers
 * (a width of quadrillions, an endless duration) must not reach the bin.
 */
export function checkDemux(d: DemuxResult, container: typeof MP4_LABEL | typeof MATROSKA_LABEL): DemuxResult {
  const fault = firstFault(d);
  if (fault) {
    const kind = container === MP4_LABEL ? "MP4/MOV" : "Matroska/WebM";
    throw new MediaImportError("malformed", container, `this ${kind} file is malformed (${fault}).`);
  }
  return d;
}
