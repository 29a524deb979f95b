import { afterAll, beforeAll, describe, it } from "vitest";
import { Driver, privateEnv, removeDir, Session, sleep, until } from "./harness";
import { buildXInput, xScreenPixels } from "./xinput";

describe("exp", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver;
  let s: Session;
  let helper = "";
  beforeAll(async () => {
    ({ dir, env } = privateEnv());
    helper = buildXInput(dir);
    driver = new Driver(env);
    s = await driver.start([]);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("section[data-panel=program]") && !!window.__splicewrightStore;`), 30000);
  }, 120_000);
  afterAll(async () => {
    await driver?.stop();
    if (dir) removeDir(dir);
  });
  const red = async (id: string) => {
    const win = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const b = await s.run<{ x: number; y: number }>(`const r = document.getElementById(args[0]).getBoundingClientRect(); return { x: Math.round(r.left), y: Math.round(r.top) };`, id);
    const px = xScreenPixels(helper, env, win.x + b.x + 10, win.y + b.y + 10, 1, 1);
    return [...px].join(",");
  };
  it("variants", async () => {
    const variants: [string, string][] = [
      ["raf2", "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));"],
      ["now", ""],
      ["now2", ""],
      ["resizeThenNow", "c.width = 320; c.height = 180;"],
    ];
    let i = 0;
    for (const [name, wait] of variants) {
      const id = `exp${i++}`;
      await s.run(`
        const c = document.createElement("canvas"); c.id = args[0]; c.width = 64; c.height = 36;
        c.style = "position:fixed; left:" + (100 + args[1] * 120) + "px; top:300px; width:100px; height:60px; z-index:9999";
        document.body.appendChild(c);
        const gl = c.getContext("webgl2", { antialias: false, preserveDrawingBuffer: false });
        ${wait}
        gl.clearColor(1, 0, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);`, id, i);
      await sleep(1500);
      const first = await red(id);
      // draw again
      await s.run(`const gl = document.getElementById(args[0]).getContext("webgl2"); gl.clearColor(0, 1, 0, 1); gl.clear(gl.COLOR_BUFFER_BIT);`, id);
      await sleep(1500);
      console.log("EXP", name, "first", first, "second", await red(id));
    }
  }, 120_000);
});
