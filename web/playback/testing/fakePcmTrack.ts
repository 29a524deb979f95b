// Test-only: an audio track whose sample at frame f of channel c is
// f + c / 10, so any decoded stretch names the frames it holds.
import type { PcmTrack } from "../pcmCache";

export interface FakePcmTrack extends PcmTrack {
  /** Every decode asked for, [from, to). */
  decodes: [number, number][];
  /** When set, decodes wait for it. */
  gate: Promise<void> | null;
  /** When set, the next decode fails with it. */
  failNext: Error | null;
}

export const fakeSample = (frame: number, channel: number) => Math.fround(frame + channel / 10);

export function fakePcmTrack(frames: number, sampleRate = 1000, numberOfChannels = 2): FakePcmTrack {
  const track: FakePcmTrack = {
    sampleRate,
    numberOfChannels,
    frames,
    decodes: [],
    gate: null,
    failNext: null,
    async decode(from, to) {
      track.decodes.push([from, to]);
      if (track.gate) await track.gate;
      const failure = track.failNext;
      track.failNext = null;
      if (failure) throw failure;
      const out = new Float32Array((to - from) * numberOfChannels);
      for (let f = from; f < to; f++) for (let c = 0; c < numberOfChannels; c++) out[(f - from) * numberOfChannels + c] = fakeSample(f, c);
      return out;
    },
  };
  return track;
}
