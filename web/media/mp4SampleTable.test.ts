// The probe's own walk of the sample tables against the sample list mp4box
// builds from the same boxes: the same samples, times and durations for every
// track of every unfragmented fixture and of seeded damage to them, and a
// failure exactly where mp4box fails.
import { createFile, MP4BoxBuffer } from "mp4box";
import { afterAll, beforeAll, beforeEach, describe, expect, test, vi } from "vitest";
import type { Mp4Trak } from "./mp4Tracks";
import { listedSamples, stblSamples } from "./mp4SampleTable";
import { fileSource, makeFixtures, type FixtureName } from "./testing/fixtures";
import { mutate, original, type Original } from "./testing/mutation";

const NAMES: FixtureName[] = [
  "h264-aac-front.mp4",
  "h264-aac-end.mp4",
  "h264-bframes.mp4",
  "vfr.mp4",
  "r2997.mp4",
  "timecode-df.mov",
  "h264-pcm.mov",
  "audio-only.m4a",
];
const MUTATIONS = 60;
const originals = new Map<string, Original>();

// Silenced for the setup and again for each test, as the runner restores
// spies before every test; given back to the files after this one.
const quiet = () => {
  for (const level of ["error", "warn", "info", "log"] as const) vi.spyOn(console, level).mockImplementation(() => {});
};
beforeEach(quiet);
afterAll(() => vi.restoreAllMocks());

beforeAll(async () => {
  quiet();
  const paths = await makeFixtures(NAMES);
  for (const name of NAMES) {
    const bytes = fileSource(paths[name]).bytes;
    originals.set(name, await original(bytes));
  }
});

/** mp4box's tracks of a whole file, with or without its sample lists; "threw" when it throws. */
function traksOf(bytes: Uint8Array, lists: boolean): Mp4Trak[] | "threw" {
  const file = createFile(false) as unknown as {
    sampleListBuilt: boolean;
    onError?: () => void;
    appendBuffer(b: MP4BoxBuffer, last: boolean): void;
    moov?: { traks?: Mp4Trak[] };
  };
  file.onError = () => {};
  if (!lists) file.sampleListBuilt = true;
  try {
    file.appendBuffer(MP4BoxBuffer.fromArrayBuffer(bytes.slice().buffer, 0), true);
  } catch {
    return "threw";
  }
  return file.moov?.traks ?? [];
}

function ours(bytes: Uint8Array) {
  const traks = traksOf(bytes, false);
  if (traks === "threw") return traks;
  try {
    return traks.map((t) => stblSamples(t));
  } catch {
    return "threw";
  }
}

function theirs(bytes: Uint8Array) {
  const traks = traksOf(bytes, true);
  return traks === "threw" ? traks : traks.map(listedSamples);
}

describe("samples from the tables", () => {
  test.each(NAMES)("%s: as mp4box lists them", (name) => {
    const bytes = originals.get(name)!.bytes;
    const built = ours(bytes);
    expect(built).not.toBe("threw");
    expect(built).toEqual(theirs(bytes));
    // B-frames, sync samples and edit lists are in there.
    if (name === "h264-bframes.mp4" && built !== "threw") {
      const video = built[0].entries;
      expect(video.some((e) => e.ctsUs !== e.dtsUs)).toBe(true);
      expect(video.filter((e) => e.isSync).length).toBeGreaterThan(0);
      expect(video.filter((e) => !e.isSync).length).toBeGreaterThan(0);
    }
  });

  // PCM lists every audio frame as a sample: too slow to compare 60 times.
  test.each(NAMES.filter((n) => n !== "h264-pcm.mov"))(`%s: ${MUTATIONS} seeded damages end as they end in mp4box`, (name) => {
    const original = originals.get(name)!;
    const base = [...name].reduce((h, c) => Math.imul(h ^ c.charCodeAt(0), 16777619) >>> 0, 2166136261);
    for (let i = 0; i < MUTATIONS; i++) {
      const m = mutate(original, (base + i) >>> 0);
      expect(ours(m.bytes), m.what).toEqual(theirs(m.bytes));
    }
  });
});
