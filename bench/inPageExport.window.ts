// In-page export against the desktop render, in the real window, same run:
// 10 s of 1080p30 with sound, exported by the page (a 1080p deliverable's
// "Export", pressed with the real pointer) and by the shell's ffmpeg render of
// the page's own plan, in interleaved rounds so load swings hit both sides.
// Four shots: the clip as it is (its decoded frames go to the encoder as they
// are), scaled to 0.9, graded, and cut to a second clip through a 1 s dissolve
// (the last three through the compositor). The graded and dissolved shots are
// projects of their own, restored (a page reload) before their turn.
// Run: npx vitest run --config bench/vitest.export.config.ts (it starts its own X server)
// With SW_BASELINE=<another build's splicewright> that program's page export
// is measured in the same rounds, on an X server of its own, and printed beside.
// Goal: the page at ≥ 0.5× the desktop render's speed, and at least real time.
import { execFileSync } from "node:child_process";
import { existsSync, statSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { deserializeSequence, MediaPool } from "../web/model";
import { buildRenderPlan } from "../web/export/renderPlan";
import { startXvfb, stopXvfb } from "../e2e/testing/display";
import { Driver, privateEnv, removeDir, Session, until } from "../e2e/testing/harness";
import { restoreSnapshot, snapshotOf } from "../e2e/testing/localProject";
import { buildXInput, xInput } from "../e2e/testing/xinput";
import { makeClip } from "../e2e/testing/media";

const W = 1920;
const H = 1080;
const FRAMES = 300;
const RATE = { num: 30, den: 1 };
const ROUNDS = Number(process.env.SW_ROUNDS ?? 3);
const FULL_HD = {
  id: "full-hd",
  name: "Full HD",
  kind: "video",
  audio: null,
  width: W,
  height: H,
  fit: "letterbox",
  bitrate: null,
  overrides: {},
  opacityOverrides: {},
};
const SCALED = {
  ...FULL_HD,
  id: "scaled",
  name: "Scaled",
  overrides: {
    cv: {
      scaleX: 0.9,
      scaleY: 0.9,
      positionX: 0,
      positionY: 0,
      rotation: 0,
      anchorX: 0,
      anchorY: 0,
      cropLeft: 0,
      cropRight: 0,
      cropTop: 0,
      cropBottom: 0,
      fit: "letterbox",
    },
  },
};
const GRADE = { exposure: 0.3, contrast: 1.15, saturation: 1.2, temperature: 12, tint: -5 };
type Project = "plain" | "graded" | "dissolve";
interface Case {
  name: string;
  project: Project;
  deliverable: string;
}
const CASES: Case[] = [
  { name: "As it is", project: "plain", deliverable: "full-hd" },
  { name: "Scaled 0.9", project: "plain", deliverable: "scaled" },
  { name: "Graded", project: "graded", deliverable: "full-hd" },
  { name: "Through a dissolve", project: "dissolve", deliverable: "full-hd" },
];
const caseKey = (c: Case) => `${c.project}-${c.deliverable}`;

/** One running program whose page exports; the baseline runs on its own display. */
interface Program {
  name: string;
  env: NodeJS.ProcessEnv;
  driver: Driver;
  s: Session;
  project: Project | null;
  out(round: number, key: string): string;
}

const BASELINE = process.env.SW_BASELINE ?? "";
let dir = "";
let helper = "";
let clip = "";
let second = "";
let xvfb: Awaited<ReturnType<typeof startXvfb>> | null = null;
const programs: Program[] = [];

/** A project's local snapshot, and the media map its desktop render reads. */
function projectOf(kind: Project) {
  const one = snapshotOf({
    clip,
    width: W,
    height: H,
    rate: RATE,
    frames: FRAMES,
    deliverables: kind === "plain" ? [FULL_HD, SCALED] : [FULL_HD],
  });
  const snapshot = one.snapshot;
  // The document as plain JSON, to be edited before it is read.
  const json = snapshot.doc as unknown as Record<string, unknown>;
  const media: Record<string, string> = { [one.assetId]: clip };
  if (kind === "graded") (json.clips as { color: unknown }[]).forEach((c) => (c.color = { ...GRADE }));
  if (kind === "dissolve") {
    // The clip to the middle, then the second clip, through a centred 30-frame dissolve.
    const two = snapshotOf({ clip: second, width: W, height: H, rate: RATE, frames: FRAMES });
    const half = FRAMES / 2;
    const [v, a] = json.clips as Record<string, unknown>[];
    json.clips = [
      { ...v, recDur: half },
      { ...a, recDur: half },
      { ...v, id: "cw", mediaId: two.assetId, recStart: half, recDur: half, srcIn: half, linkedGroupId: "g2" },
      { ...a, id: "cx", mediaId: two.assetId, recStart: half, recDur: half, srcIn: half, linkedGroupId: "g2" },
    ];
    json.transitions = [
      { id: "t1", trackId: "V1", editFrame: half, durFrames: 30, kind: "cross-dissolve", alignment: "center", fadeShape: "linear" },
    ];
    json.media = { ...(json.media as object), ...two.snapshot.doc.media };
    snapshot.media = [...snapshot.media, ...two.snapshot.media];
    media[two.assetId] = second;
  }
  const pool = new MediaPool();
  for (const m of snapshot.media) pool.add({ id: m.assetId, info: m.asset.media, ptsTable: null });
  return { snapshot, media, pool, doc: deserializeSequence(snapshot.doc) };
}

async function startProgram(name: string, env: NodeJS.ProcessEnv, binary?: string): Promise<Program> {
  const out = (round: number, key: string) => join(dir, `${name}-${key}-${round}.mp4`);
  const answers = join(dir, `answers-${name}.json`);
  writeFileSync(answers, JSON.stringify({ save: Array.from({ length: ROUNDS }, (_, r) => CASES.map((c) => out(r, caseKey(c)))).flat() }));
  const driver = new Driver(env, binary);
  const s = await driver.start([`--dialog-answers=${answers}`]);
  // A desktop render on a loaded machine outlasts the driver's default script time.
  await s.cmd("POST", "/timeouts", { script: 900_000 });
  await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace]");`), 30000);
  return { name, env, driver, s, project: null, out };
}

beforeAll(async () => {
  const own = privateEnv();
  dir = own.dir;
  helper = buildXInput(dir);
  clip = join(dir, "clip.mp4");
  second = join(dir, "second.mp4");
  for (const [path, source] of [
    [clip, "testsrc2"],
    [second, "testsrc"],
  ]) {
    makeClip(path, {
      width: W,
      height: H,
      rate: 30,
      pattern: source,
      tone: 440,
      frames: { count: FRAMES, seconds: 10 },
      preset: "veryfast",
      gop: 30,
      aac: { channels: 2 },
    });
  }
  programs.push(await startProgram("page", own.env));
  if (BASELINE) {
    xvfb = await startXvfb();
    const base = privateEnv();
    programs.push(await startProgram("baseline", { ...base.env, DISPLAY: xvfb.display }, BASELINE));
  }
}, 300_000);

afterAll(async () => {
  for (const p of programs) await p.driver.stop();
  if (xvfb) await stopXvfb(xvfb.server);
  if (dir) removeDir(dir);
});

async function click({ s, env }: Program, selector: string) {
  const rect = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
  const at = await until(selector, () =>
    s.run<{ x: number; y: number } | null>(
      `const e = document.querySelector(args[0]); if (!e || e.disabled) return null;
       e.scrollIntoView({ block: "center" }); const b = e.getBoundingClientRect(); return { x: Math.round(b.left + b.width / 2), y: Math.round(b.top + b.height / 2) };`,
      selector,
    ),
  );
  await xInput(helper, env, "click", rect.x + at.x, rect.y + at.y);
}

/** The project in the program's page, with the Deliverables panel open. */
async function open(p: Program, project: ReturnType<typeof projectOf>, kind: Project) {
  if (p.project !== kind) {
    await restoreSnapshot(p.s, project.snapshot);
    p.project = kind;
  }
  if (!(await p.s.run<boolean>(`return !!document.querySelector("[data-panel=deliverables]");`))) {
    await click(p, `[data-testid=workspace-header] button[aria-label=Deliverables]`);
  }
}

const frameCount = (file: string) =>
  Number(
    execFileSync("ffprobe", [
      "-v",
      "error",
      "-select_streams",
      "v",
      "-count_packets",
      "-show_entries",
      "stream=nb_read_packets",
      "-of",
      "csv=p=0",
      file,
    ])
      .toString()
      .trim(),
  );

it("reports the in-page export's speed against the desktop render's", async () => {
  const projects = { plain: projectOf("plain"), graded: projectOf("graded"), dissolve: projectOf("dissolve") };
  const desktopMs: Record<string, number[]> = {};
  const pageMs: Record<string, Record<string, number[]>> = {};
  const loads: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const c of CASES) {
      const key = caseKey(c);
      const project = projects[c.project];
      const [own] = programs;
      const plan = buildRenderPlan(project.doc, project.pool, {
        fit: "letterbox",
        deliverable: project.doc.deliverables.find((x) => x.id === c.deliverable),
      });
      const desktopOut = join(dir, `desktop-${key}-${round}.mp4`);
      loads.push(loadavg()[0]);
      const t0 = Date.now();
      const r = await own.s.invoke("run_sidecar_render", {
        planJson: JSON.stringify(plan),
        mediaMapJson: JSON.stringify(project.media),
        output: desktopOut,
      });
      (desktopMs[key] ??= []).push(Date.now() - t0);
      expect(r).toEqual({ ok: desktopOut });
      expect(frameCount(desktopOut)).toBe(FRAMES);

      for (const p of programs) {
        await open(p, project, c.project);
        await click(p, `[data-deliverable="${c.deliverable}"]`);
        loads.push(loadavg()[0]);
        const t1 = Date.now();
        await click(p, `[data-actions="${c.deliverable}"] button`);
        const out = p.out(round, key);
        await until(
          "the export to start",
          () => p.s.run<boolean>(`return !!document.querySelector("[data-testid=export-progress]");`),
          30_000,
        );
        await until(
          "the page's file",
          async () =>
            existsSync(out) &&
            statSync(out).size > 0 &&
            (await p.s.run<boolean>(`return !document.querySelector("[data-testid=export-progress]");`)),
          600_000,
        );
        ((pageMs[p.name] ??= {})[key] ??= []).push(Date.now() - t1);
        expect(frameCount(out)).toBe(FRAMES);
      }
    }
  }
  const seconds = FRAMES / RATE.num;
  const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
  const speed = (ms: number) => ((seconds * 1000) / ms).toFixed(2);
  for (const c of CASES) {
    const key = caseKey(c);
    const desktop = median(desktopMs[key]);
    const pages = programs.map((p) => {
      const ms = pageMs[p.name][key];
      return `${p.name === "page" ? "in-page" : "baseline in-page"} ${ms.join(", ")} ms (median ${speed(median(ms))}× real time, ${(desktop / median(ms)).toFixed(2)} of the desktop render)`;
    });
    console.log(
      `${c.name}: ${pages.join("; ")}; desktop ${desktopMs[key].join(", ")} ms (median ${speed(desktop)}× real time); ` +
        `goal: in-page ≥ 1× real time and ≥ 0.5 of the desktop render`,
    );
  }
  console.log(`load average (1 min) at the starts: ${Math.min(...loads).toFixed(1)}–${Math.max(...loads).toFixed(1)}`);
});

// Where a frame's time goes in this webview: a 1080p WebGL2 picture into a
// VideoFrame, multisampled as the monitors draw and single-sampled as the
// export draws; the 2D copy the writer no longer makes of frames of its size;
// and the H.264 encoder on its own. bench/exportFrames.window.ts splits the
// whole export's frame by thread.
it("breaks a 1080p frame's cost down", async () => {
  const steps = await programs[0].s.run<Record<string, number>>(
    `const W = 1920, H = 1080, N = 30;
     await VideoDecoder.isConfigSupported({ codec: "avc1.42E01E", codedWidth: 640, codedHeight: 480 });
     const two = new OffscreenCanvas(W, H); const c2 = two.getContext("2d");
     const ms = async (f) => { const t = performance.now(); for (let i = 0; i < N; i++) await f(i); return (performance.now() - t) / N; };
     const out = {};
     let frame = null;
     for (const antialias of [true, false]) {
       const gl = document.createElement("canvas"); gl.width = W; gl.height = H;
       const g = gl.getContext("webgl2", { alpha: false, desynchronized: true, antialias });
       out["webgl clear + VideoFrame(canvas), " + (antialias ? "multisampled" : "single-sampled")] = await ms((i) => { g.clearColor(i / N, 0.5, 0.2, 1); g.clear(g.COLOR_BUFFER_BIT); new VideoFrame(gl, { timestamp: i }).close(); });
       frame ??= new VideoFrame(gl, { timestamp: 0 });
     }
     out["2D drawImage(VideoFrame) + VideoFrame(2D), no longer taken"] = await ms((i) => { c2.drawImage(frame, 0, 0, W, H); new VideoFrame(two, { timestamp: i }).close(); });
     frame.close();
     const enc = new VideoEncoder({ output: () => {}, error: (e) => { throw e; } });
     enc.configure({ codec: "avc1.640028", width: W, height: H, framerate: 30, bitrate: 4354560, avc: { format: "avc" }, latencyMode: "quality" });
     const frames = [];
     for (let i = 0; i < N; i++) { c2.fillStyle = "rgb(" + (i * 8) + ",80,40)"; c2.fillRect(0, 0, W, H); frames.push(new VideoFrame(two, { timestamp: i * 33333 })); }
     const t = performance.now();
     frames.forEach((f, i) => { enc.encode(f, { keyFrame: i === 0 }); f.close(); });
     await enc.flush(); enc.close();
     out["H.264 encode"] = (performance.now() - t) / N;
     return out;`,
  );
  console.log(
    Object.entries(steps)
      .map(([k, v]) => `${k}: ${v.toFixed(1)} ms/frame`)
      .join("; "),
  );
  expect(Object.keys(steps)).toHaveLength(4);
});
