// What the container readers give: a file's video and audio tracks and their samples.
import type { Rational } from "../model";

/** One coded frame or audio packet; times are relative to the track's start. */
export interface SampleEntry {
  offset: number;
  size: number;
  ctsUs: number;
  dtsUs: number;
  isSync: boolean;
}

export interface DemuxedVideo {
  /** Codec string for the webview's video decoder. */
  codec: string;
  codedWidth: number;
  codedHeight: number;
  /** Decoder configuration record, when the stream has one. */
  description?: Uint8Array;
  rotation: 0 | 90 | 180 | 270;
  /** Frames per second, for estimates. */
  fps: number;
  /** The rate the container declares. */
  nominalRate: Rational | null;
  pixelAspect: Rational;
  /** Decode order. */
  samples: SampleEntry[];
  /** Every sample's presentation time in seconds, ascending. */
  ptsSeconds: number[];
}

export interface DemuxedAudio {
  codec: string;
  sampleRate: number;
  numberOfChannels: number;
  description?: Uint8Array;
  samples: SampleEntry[];
}

export interface DemuxResult {
  video: DemuxedVideo | null;
  audio: DemuxedAudio | null;
  durationSec: number;
  startTimecode: string | null;
  videoTrackCount: number;
  audioTrackCount: number;
}
