// The small sequence the AAF tests (and the golden digest) are built from.
import { clip, makeDoc, meta, track, transition, videoInfo, writerInput, type Fixture } from "../../testing/fixture";
import type { WriterInput } from "../../types";

export const UMID = "00112233445566778899aabbccddeeff";

/**
 * V1: 100 frames of gap, shot1 (48 frames from source 20), a 24-frame
 * dissolve at 148 into shot2 (60 frames from source 30). A1: music for 100
 * frames. One marker. Timecode starts at 01:00:00:00.
 */
export function smallSequence(): Fixture {
  return makeDoc({
    settings: { startTcFrames: 86400 },
    tracks: [track("V1", "video", 0), track("A1", "audio", 0, { name: "Music" })],
    clips: [
      clip("c1", "V1", "m1", 100, 48, { srcIn: 20 }),
      clip("c2", "V1", "m2", 148, 60, { srcIn: 30 }),
      clip("c3", "A1", "a1", 0, 100, { label: "" }),
    ],
    transitions: [transition("t1", "V1", 148, 24)],
    markers: [{ id: "k1", frame: 10, label: "note", color: "#FFFFFF" }],
    metas: {
      m1: meta("shot1.mov", videoInfo(), { reel: "A001", sourceTcFrames: 1000, umid: UMID }),
      m2: meta("shot2.mov", videoInfo({ nbFrames: null, durationSec: 10.5, width: 1280, height: 720 }), {
        path: "C:\\Media\\take 1.mov",
        reel: "A001 roll 2",
      }),
      a1: meta("music.wav", videoInfo({ hasVideo: false, width: 0, height: 0, nbFrames: null, durationSec: 20 }), { path: "" }),
    },
  });
}

export function smallInput(over: Partial<WriterInput> = {}): WriterInput {
  return writerInput(smallSequence(), over);
}
