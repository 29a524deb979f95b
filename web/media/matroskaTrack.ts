// One Matroska TrackEntry as the reader collects it.
import type { SampleEntry } from "./demuxTypes";

/** One TrackEntry of a Matroska file, with its defaults. */
export interface MatroskaTrack {
  trackNumber: number;
  type: number;
  codecId: string;
  width: number;
  height: number;
  displayWidth: number;
  displayHeight: number;
  displayUnit: number;
  sampleRate: number;
  channels: number;
  codecPrivate?: Uint8Array;
  defaultDurationNs?: number;
  samples: SampleEntry[];
}

export function newMatroskaTrack(): MatroskaTrack {
  return {
    trackNumber: 0,
    type: 0,
    codecId: "",
    width: 0,
    height: 0,
    displayWidth: 0,
    displayHeight: 0,
    displayUnit: 0,
    sampleRate: 48000,
    channels: 2,
    samples: [],
  };
}
