// Media of the test timelines: "m" (video and audio, 1000 frames at the
// sequence's 24 fps), "v" (video only, 1000 frames), "a" (audio only, 60 s),
// "s" (video and audio, 100 frames) and "h" (48 fps video and audio, 2000
// frames, which needs conforming).
import { MediaPool, type MediaInfo, type MediaRef, type PoolMedia, type SequenceSettings } from "../../model";

export const TEST_SETTINGS: SequenceSettings = {
  frameRate: { num: 24, den: 1 },
  width: 1920,
  height: 1080,
  startTcFrames: 0,
  dropFrame: false,
  audioSampleRate: 48000,
};

function info(hasVideo: boolean, hasAudio: boolean, frames: number, fps = 24): MediaInfo {
  return {
    durationSec: frames / fps,
    hasVideo,
    hasAudio,
    width: hasVideo ? 1920 : 0,
    height: hasVideo ? 1080 : 0,
    frameRate: { num: fps, den: 1 },
    isVfr: false,
    nbFrames: hasVideo ? frames : null,
  };
}

export const TEST_MEDIA: readonly PoolMedia[] = [
  { id: "m", info: info(true, true, 1000), ptsTable: null },
  { id: "v", info: info(true, false, 1000), ptsTable: null },
  { id: "a", info: info(false, true, 1440), ptsTable: null },
  { id: "s", info: info(true, true, 100), ptsTable: null },
  { id: "h", info: info(true, true, 2000, 48), ptsTable: null },
];

export function testPool(): MediaPool {
  const pool = new MediaPool();
  for (const m of TEST_MEDIA) pool.add(m);
  return pool;
}

export function testRef(id: string): MediaRef {
  return { kind: "local", id: `asset-${id}` };
}

/** Every test media registered, apart from the ids left out. */
export function testRefs(except: readonly string[] = []): [string, MediaRef][] {
  return TEST_MEDIA.filter((m) => !except.includes(m.id)).map((m) => [m.id, testRef(m.id)]);
}
