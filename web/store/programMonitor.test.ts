import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MediaPool } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import { PLAY_WATCH_MS } from "./defaults";
import { createProgramMonitor } from "./programMonitor";
import { FakePlayer } from "./testing/fakes";
import type { AudioEngine, SourceManager } from "./ports";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function monitor(timeline = "V1: A0-100") {
  const doc = parseTimeline(timeline);
  const players: FakePlayer[] = [];
  const shown: number[] = [];
  const m = createProgramMonitor({
    doc: () => doc,
    pool: new MediaPool(),
    sources: {} as SourceManager,
    audio: {} as AudioEngine,
    createMonitorPlayer: (deps) => {
      const p = new FakePlayer(deps);
      players.push(p);
      return p;
    },
    rotationOf: () => 0,
    deliverable: () => null,
    scrubAudio: () => false,
    keepVisible: (frame) => void shown.push(frame),
  });
  return { m, players, shown };
}

describe("program monitor", () => {
  it("moves the playhead inside the sequence, keeps it in view and seeks; refuses a frame that is no number", () => {
    const { m, players, shown } = monitor();
    m.attachCanvas({});
    expect(m.scrubTo(250)).toBe(true);
    expect(m.scrubTo(Number.NaN)).toBe(false);
    expect([m.playhead(), shown, players[0].seeks]).toEqual([99, [99], [0, 99]]);
  });

  it("rewinds through its caller from the last frame only, then plays and pauses", () => {
    const { m, players } = monitor();
    const rewinds: number[] = [];
    const rewind = () => {
      rewinds.push(m.playhead());
      m.scrubTo(0);
    };
    m.togglePlay(rewind); // no player yet
    expect(m.playing()).toBe(false);
    m.attachCanvas({});
    m.scrubTo(50);
    m.togglePlay(rewind);
    expect([m.playing(), m.playRate(), rewinds]).toEqual([true, 1, []]);
    m.togglePlay(rewind);
    expect([m.playing(), m.playRate()]).toEqual([false, 0]);
    m.scrubTo(99);
    m.togglePlay(rewind);
    expect([rewinds, players[0].seeks.at(-1)]).toEqual([[99], 0]);
  });

  it("follows a player that stopped by itself, and reports played frames to the view", () => {
    const { m, players, shown } = monitor();
    m.attachCanvas({});
    m.shuttle(-2);
    expect([m.playing(), m.playRate()]).toEqual([true, -2]);
    players[0].stopAtEnd(0);
    expect([m.playhead(), shown.at(-1)]).toEqual([0, 0]);
    vi.advanceTimersByTime(PLAY_WATCH_MS);
    expect([m.playing(), m.playRate()]).toEqual([false, 0]);
  });

  it("a new canvas replaces the player and shows the playhead; dispose releases it", () => {
    const { m, players } = monitor();
    m.attachCanvas({});
    m.scrubTo(12);
    m.attachCanvas({});
    expect([players[0].disposed, players[1].seeks]).toEqual([true, [12]]);
    m.dispose();
    expect(players[1].disposed).toBe(true);
    m.redraw();
    expect(players[1].invalidations).toBe(0);
  });
});
