// Settings of the document a new store starts with.
import type { SequenceSettings } from "../model";

export const DEFAULT_SEQUENCE_SETTINGS: SequenceSettings = {
  frameRate: { num: 24, den: 1 },
  width: 1920,
  height: 1080,
  startTcFrames: 0,
  dropFrame: false,
  audioSampleRate: 48_000,
};

export const INITIAL_ZOOM = 2;
export const INITIAL_VIEWPORT_WIDTH = 800;
export const PLAY_WATCH_MS = 200;
export const PLAYER_ERROR_TOAST_MS = 10_000;
