import { describe, expect, it, vi } from "vitest";
import { closeAfterUnload } from "./closeRequest";

describe("closeAfterUnload", () => {
  it("runs the unload handlers, waits for the saves, then closes once however often it is asked", async () => {
    const target = new EventTarget();
    const steps: string[] = [];
    target.addEventListener("beforeunload", () => steps.push("unload"));
    let finish!: () => void;
    const win = {
      settleSaves: vi.fn(() => new Promise<void>((ok) => (finish = () => (steps.push("saved"), ok())))),
      close: vi.fn(async () => void steps.push("close")),
    };
    const onClose = closeAfterUnload(target, win, () => undefined);
    const first = onClose();
    const second = onClose();
    await Promise.resolve();
    expect(steps).toEqual(["unload"]);
    finish();
    await Promise.all([first, second]);
    expect(steps).toEqual(["unload", "saved", "close"]);
    expect(win.close).toHaveBeenCalledTimes(1);
  });

  it("still closes when a save fails, and reports it", async () => {
    const report = vi.fn();
    const close = vi.fn(async () => undefined);
    await closeAfterUnload(new EventTarget(), { settleSaves: () => Promise.reject(new Error("disk full")), close }, report)();
    expect(report).toHaveBeenCalledWith(new Error("disk full"));
    expect(close).toHaveBeenCalledTimes(1);
  });
});
