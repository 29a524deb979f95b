// What the software renderer spends on one graded picture of a monitor, in the
// program's webview: the same 1080p frame (I420 planes, limited-range BT.709)
// drawn into a canvas shown at the default program monitor's 876×493, through
// the compositor as an export builds it, as a monitor built it in mediump, and
// as a monitor builds it now (32-bit floats); a constant colour over the same
// pixels beside them. Each picture is waited for (one pixel read back), and
// the processor time of the renderer's threads (llvmpipe) is divided by the
// pictures drawn. The kinds take turns within each round, so the machine's
// load meets all alike.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" npx vitest run --config bench/vitest.monitorShader.config.ts
//   (needs `make build`: the development build's webview). DRAWS=120, ROUNDS=3.
import { it } from "vitest";
import { openWebKitPage, threadTicksOf } from "./webkitPage";

const DRAWS = Number(process.env.DRAWS) || 120;
const ROUNDS = Number(process.env.ROUNDS) || 3;
const SOFTWARE_GL_THREAD = /llvmpipe/i;
/** Clock ticks a second in /proc. */
const TICK_MS = 10;

// null: what a monitor draws (monitorCompositor); otherwise the compositor's options.
const KINDS = {
  "export's compositor (mediump, step by step, mipmaps)": { antialias: false },
  "monitor in mediump (one mip level, affine grade)": { antialias: false, levelMinify: true, foldGrade: true },
  "monitor now (32-bit floats)": null,
  "a constant colour": "constant",
} as const;

const glTicks = (env: NodeJS.ProcessEnv) =>
  Object.entries(threadTicksOf(env))
    .filter(([name]) => SOFTWARE_GL_THREAD.test(name))
    .reduce((sum, [, ticks]) => sum + ticks, 0);

it("a monitor's graded picture against an export's and a constant colour", async () => {
  const page = await openWebKitPage({});
  const spent = new Map<string, number[]>();
  try {
    await page.session.cmd("POST", "/window/rect", { width: 1440, height: 900 });
    for (let round = 0; round < ROUNDS; round++) {
      for (const [label, options] of Object.entries(KINDS)) {
        await page.evaluate(
          async ({ options }) => {
            const load = (globalThis as unknown as { __load(p: string): Promise<unknown> }).__load;
            const { Compositor } = (await load("/web/playback/compositor.ts")) as typeof import("../web/playback/compositor");
            const { monitorCompositor } = (await load("/web/playback/player.ts")) as typeof import("../web/playback/player");
            const W = 1920;
            const H = 1080;
            // testsrc-like detail: gradients and a fine pattern, so no sampling is trivially cheap.
            const bytes = new Uint8Array(W * H * 1.5);
            for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) bytes[y * W + x] = 16 + ((x * 7 + y * 3) % 220);
            for (let i = W * H; i < bytes.length; i++) bytes[i] = 64 + (i % 128);
            const frame = new VideoFrame(bytes, {
              format: "I420",
              codedWidth: W,
              codedHeight: H,
              timestamp: 0,
              colorSpace: { matrix: "bt709", fullRange: false, primaries: "bt709", transfer: "bt709" },
            });
            const canvas = document.createElement("canvas");
            canvas.style.cssText = "position:fixed;left:0;top:0;width:876px;height:493px";
            document.body.append(canvas);
            const compositor =
              options === null
                ? monitorCompositor(canvas)
                : new Compositor(canvas, options === "constant" ? { antialias: false } : options);
            compositor.resize(876, 493);
            const layer = {
              frame,
              width: W,
              height: H,
              rotation: 0,
              opacity: 1,
              color: { exposure: 0.3, contrast: 1.1, saturation: 1.2, temperature: 10, tint: 0 },
            };
            await compositor.prepare([layer]);
            const gl = canvas.getContext("webgl2") as WebGL2RenderingContext;
            const draw =
              options !== "constant"
                ? () => compositor.render([layer], { fit: "letterbox", frame: { width: W, height: H } })
                : () => {
                    gl.clearColor(0.3, 0.2, 0.1, 1);
                    gl.clear(gl.COLOR_BUFFER_BIT);
                  };
            // The first picture builds the shader: not counted.
            draw();
            gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
            (globalThis as unknown as { __shader: unknown }).__shader = { draw, gl, compositor, canvas, frame };
          },
          { options },
        );
        const before = glTicks(page.env);
        await page.evaluate(async (draws) => {
          const { draw, gl } = (globalThis as unknown as { __shader: { draw(): void; gl: WebGL2RenderingContext } }).__shader;
          const px = new Uint8Array(4);
          for (let i = 0; i < draws; i++) {
            draw();
            gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
          }
        }, DRAWS);
        const ms = ((glTicks(page.env) - before) * TICK_MS) / DRAWS;
        await page.evaluate(async () => {
          const s = (
            globalThis as unknown as { __shader: { compositor: { dispose(): void }; canvas: HTMLCanvasElement; frame: VideoFrame } }
          ).__shader;
          s.compositor.dispose();
          s.canvas.remove();
          s.frame.close();
        }, null);
        spent.set(label, [...(spent.get(label) ?? []), ms]);
      }
    }
  } finally {
    await page.close();
  }
  const median = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
  const monitor = median(spent.get("monitor now (32-bit floats)")!);
  console.log(`software GL per picture of 1080p at 876×493, ${DRAWS} pictures a kind, ${ROUNDS} rounds (median, range):`);
  for (const [label, values] of spent) {
    const lo = Math.min(...values).toFixed(1);
    const hi = Math.max(...values).toFixed(1);
    console.log(`  ${label}: ${median(values).toFixed(1)} ms (${lo}–${hi}), ${(median(values) / monitor).toFixed(2)}× the monitor's`);
  }
}, 1_800_000);
