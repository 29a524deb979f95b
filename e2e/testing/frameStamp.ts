// A frame number burnt into test media as a row of black and white cells,
// and the reading of it back from what the X server shows: the frames that
// reached the screen, counted from outside the program.
import { spawn, type ChildProcess } from "node:child_process";

/** Cells of the stamp: 11 bits of the frame number, then an odd-parity cell. */
const BITS = 11;
const CELLS = BITS + 1;
/** The stamp's band is this share of the picture's height, at its top. */
export const STAMP_BAND = 1 / 10;

/**
 * The ffmpeg filter graph that stamps [0:v] with its frame number and labels
 * the result [v]. Cell k (from the left) is white when bit k is set.
 */
export function stampFilter(width: number, height: number): string {
  const band = Math.max(4, Math.round(height * STAMP_BAND));
  const cell = `floor(X*${CELLS}/W)`;
  const bit = `if(lt(${cell},${BITS}),mod(floor(N/pow(2,${cell})),2),1-mod(${parity()},2))`;
  return (
    `color=c=black:s=${width}x${band}:r=30,format=gray,geq=lum='if(${bit},235,16)'[stamp];` +
    `[0:v][stamp]overlay=0:0:shortest=1,format=yuv420p[v]`
  );
}

/** The number of set bits of N below 2^BITS, as an ffmpeg expression. */
function parity(): string {
  return Array.from({ length: BITS }, (_, k) => `mod(floor(N/${2 ** k}),2)`).join("+");
}

/**
 * The frame number in one row of grey pixels across the picture's width, or
 * null when the row does not hold a whole stamp (a picture torn or mixed
 * between two frames, or none at all).
 */
export function readStamp(row: Uint8Array, width: number): number | null {
  let n = 0;
  let ones = 0;
  for (let c = 0; c < CELLS; c++) {
    // The middle half of the cell, clear of its scaled edges.
    const from = Math.floor(((c + 0.25) * width) / CELLS);
    const to = Math.max(from + 1, Math.floor(((c + 0.75) * width) / CELLS));
    let sum = 0;
    let lo = 255;
    let hi = 0;
    for (let x = from; x < to; x++) {
      sum += row[x];
      lo = Math.min(lo, row[x]);
      hi = Math.max(hi, row[x]);
    }
    // A cell that is neither clearly dark nor clearly light is no stamp.
    if (hi - lo > 96) return null;
    const mean = sum / (to - from);
    if (mean > 80 && mean < 170) return null;
    const set = mean >= 170;
    if (set) ones++;
    if (set && c < BITS) n += 2 ** c;
  }
  return ones % 2 === 1 ? n : null;
}

export interface ScreenRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface StampRecording {
  /** Ends the recording; the frame numbers read, one per sample that held a stamp, in order. */
  stop(): Promise<number[]>;
}

/**
 * Records the stamp band of a picture shown at `rect` on the X server of
 * `env`, `rate` samples a second, with ffmpeg's X11 grabber.
 */
export function recordStamps(env: NodeJS.ProcessEnv, rect: ScreenRect, rate = 60): StampRecording {
  const rows = 2;
  const y = rect.y + Math.max(0, Math.round((rect.height * STAMP_BAND) / 2) - 1);
  const width = rect.width - (rect.width % 2);
  const grab: ChildProcess = spawn(
    "ffmpeg",
    [
      "-hide_banner",
      "-loglevel",
      "error",
      "-nostdin",
      "-f",
      "x11grab",
      "-draw_mouse",
      "0",
      "-framerate",
      String(rate),
      "-video_size",
      `${width}x${rows}`,
      "-i",
      `${env.DISPLAY}+${rect.x},${y}`,
      "-f",
      "rawvideo",
      "-pix_fmt",
      "gray",
      "-",
    ],
    { env, stdio: ["ignore", "pipe", "pipe"] },
  );
  const frameBytes = width * rows;
  const read: number[] = [];
  let pending: Buffer = Buffer.alloc(0);
  let errors = "";
  grab.stderr!.on("data", (c: Buffer) => void (errors += c.toString("utf8")));
  grab.stdout!.on("data", (chunk: Buffer) => {
    pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
    while (pending.length >= frameBytes) {
      const row = new Uint8Array(pending.buffer, pending.byteOffset, width);
      const n = readStamp(row, width);
      if (n !== null) read.push(n);
      pending = pending.subarray(frameBytes);
    }
  });
  const ended = new Promise<void>((resolve) => grab.once("close", () => resolve()));
  return {
    async stop() {
      grab.kill("SIGINT");
      const late = setTimeout(() => grab.kill("SIGKILL"), 5000);
      await ended;
      clearTimeout(late);
      if (read.length === 0 && errors) throw new Error(`x11grab: ${errors.trim()}`);
      return read;
    },
  };
}

/** How many different frames a recording saw, and the frames it saw in a range. */
export function shownFrames(read: readonly number[], from = 0, to = Infinity): number {
  return new Set(read.filter((n) => n >= from && n < to)).size;
}
