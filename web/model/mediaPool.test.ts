import { describe, expect, test } from "vitest";
import { MediaPool } from "./mediaPool";
import { mediaInfoSchema, type MediaInfo } from "./media";
import { WrenlyError } from "./errors";

const video = (nbFrames: number | null): MediaInfo => ({
  durationSec: 2,
  hasVideo: true,
  hasAudio: false,
  width: 640,
  height: 360,
  frameRate: { num: 24, den: 1 },
  isVfr: false,
  nbFrames,
});

describe("MediaPool", () => {
  test("refuses video without a frame count, accepts audio without one", () => {
    const pool = new MediaPool();
    expect(() => pool.add({ id: "m1", info: video(null), ptsTable: null })).toThrowError(
      new WrenlyError("MISSING_MEDIA", "media m1 has video but no nbFrames — probe/backfill required before editing"),
    );
    pool.add({ id: "a1", info: { ...video(null), hasVideo: false, hasAudio: true }, ptsTable: null });
    expect(pool.ids()).toEqual(["a1"]);
  });

  test("replacing keeps the place; require, get, remove", () => {
    const pool = new MediaPool();
    pool.add({ id: "a", info: video(10), ptsTable: null });
    pool.add({ id: "b", info: video(20), ptsTable: null });
    pool.add({ id: "a", info: video(30), ptsTable: null });
    expect(pool.ids()).toEqual(["a", "b"]);
    expect(pool.require("a").info.nbFrames).toBe(30);
    expect(pool.get("zz")).toBeNull();
    expect(() => pool.require("zz")).toThrowError("media zz is not in the pool");
    try {
      pool.require("zz");
    } catch (e) {
      expect((e as WrenlyError).code).toBe("NOT_FOUND");
    }
    expect(pool.remove("a")).toBe(true);
    expect(pool.remove("a")).toBe(false);
    expect(pool.has("b")).toBe(true);
  });
});

describe("mediaInfoSchema", () => {
  test("drops unknown keys, keeps optional ones absent", () => {
    const parsed = mediaInfoSchema.parse({ ...video(10), extra: 1, probe: { prober: "cli", at: "t", x: 2 } });
    expect(parsed).toEqual({ ...video(10), probe: { prober: "cli", at: "t" } });
    expect("rotation" in parsed).toBe(false);
  });

  test.each([
    ["nbFrames missing", { ...video(10), nbFrames: undefined }, ["nbFrames"]],
    ["non-integer width", { ...video(10), width: 1.5 }, ["width"]],
    ["zero rate", { ...video(10), frameRate: { num: 0, den: 1 } }, ["frameRate", "num"]],
    ["negative track count", { ...video(10), audioTrackCount: -1 }, ["audioTrackCount"]],
    ["unknown prober", { ...video(10), probe: { prober: "x", at: "t" } }, ["probe", "prober"]],
  ])("refuses %s", (_name, value, path) => {
    const r = mediaInfoSchema.safeParse(value);
    expect(r.success).toBe(false);
    if (!r.success) expect(r.error.issues[0].path).toEqual(path);
  });

  test("nbFrames null passes", () => {
    expect(mediaInfoSchema.parse(video(null)).nbFrames).toBeNull();
  });
});
