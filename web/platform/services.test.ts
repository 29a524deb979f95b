import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deliver, fakeShell } from "./testing/fakeShell";

beforeEach(() => {
  vi.resetModules();
  delete (globalThis as { __SWFW_INTERNALS__?: unknown }).__SWFW_INTERNALS__;
});
afterEach(() => vi.unstubAllGlobals());

describe("windows", () => {
  it("creates, finds, focuses and closes windows by label", async () => {
    const w = await import("./windows");
    const calls = fakeShell((c) => (c.command === "plugin:window|get_all_windows" ? ["main", "panel-bin"] : { label: "panel-bin" }));
    const bin = await w.createWebviewWindow("panel-bin", {
      url: "index.html?panel=bin",
      title: "Splicewright — Bin",
      width: 380,
      height: 640,
    });
    expect(bin.label).toBe("panel-bin");
    expect((await w.getWebviewWindow("panel-bin"))?.label).toBe("panel-bin");
    expect(await w.getWebviewWindow("panel-color")).toBeNull();
    await bin.setFocus();
    await bin.close();
    await bin.setTitle("t");
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      [
        "plugin:webview|create_webview_window",
        { label: "panel-bin", url: "index.html?panel=bin", title: "Splicewright — Bin", width: 380, height: 640 },
      ],
      ["plugin:window|get_all_windows", {}],
      ["plugin:window|get_all_windows", {}],
      ["plugin:window|set_focus", { label: "panel-bin" }],
      ["plugin:window|close", { label: "panel-bin" }],
      ["plugin:window|set_title", { label: "panel-bin", title: "t" }],
    ]);
  });

  it("rejects a failed creation with the shell's text and reports destroyed and error events by label", async () => {
    const w = await import("./windows");
    fakeShell((c) => {
      if (c.command === "plugin:webview|create_webview_window") throw 'a window with the label "panel-bin" already exists';
      return null;
    });
    await expect(w.createWebviewWindow("panel-bin")).rejects.toBe('a window with the label "panel-bin" already exists');
    const bin = new w.WebviewWindow("panel-bin");
    const destroyed = vi.fn();
    const errors: string[] = [];
    await bin.onDestroyed(destroyed);
    await bin.onCreationError((e) => errors.push(e));
    deliver(w.WINDOW_DESTROYED, { label: "panel-color" });
    expect(destroyed).not.toHaveBeenCalled();
    deliver(w.WINDOW_DESTROYED, { label: "panel-bin" });
    expect(destroyed).toHaveBeenCalledTimes(1);
    deliver(w.WINDOW_ERROR, { label: "panel-bin", error: "boom" });
    expect(errors).toEqual(["boom"]);
  });
});

describe("dialogs", () => {
  it("passes the options and answers as the shell does", async () => {
    const d = await import("./dialogs");
    const answers: Record<string, unknown> = {
      "plugin:dialog|open": ["/m/a.mp4", "/m/b.mov"],
      "plugin:dialog|save": null,
      "plugin:dialog|message": "Ok",
    };
    const calls = fakeShell((c) => answers[c.command]);
    expect(
      await d.openDialog({
        multiple: true,
        title: "Import footage",
        filters: [{ name: "Video", extensions: ["mp4", "mov", "m4v", "webm"] }],
      }),
    ).toEqual(["/m/a.mp4", "/m/b.mov"]);
    expect(await d.saveDialog({ title: "Export", defaultPath: "cut.mp4" })).toBeNull();
    expect(await d.messageBox("Reload?", { buttons: "OkCancel" })).toBe("Ok");
    expect(await d.confirmBox("Reload?")).toBe(true);
    answers["plugin:dialog|message"] = "Cancel";
    expect(await d.confirmBox("Reload?")).toBe(false);
    answers["plugin:dialog|message"] = "Reload";
    expect(await d.confirmBox("Reload?", { okLabel: "Reload", cancelLabel: "Keep" })).toBe(true);
    expect(calls[0].args).toEqual({
      multiple: true,
      title: "Import footage",
      filters: [{ name: "Video", extensions: ["mp4", "mov", "m4v", "webm"] }],
    });
    expect(calls[3].args).toEqual({ message: "Reload?", kind: "warning", buttons: "OkCancel" });
    expect(calls.at(-1)?.args).toEqual({ message: "Reload?", kind: "warning", buttons: { ok: "Reload", cancel: "Keep" } });
  });
});

describe("opener, deep links and drops", () => {
  it("opens URLs and reveals files", async () => {
    const o = await import("./opener");
    const calls = fakeShell((c) => {
      if (c.command === "plugin:opener|open_url" && String(c.args.url).startsWith("file:")) throw `Not allowed to open url ${c.args.url}`;
      return null;
    });
    await o.openUrl(new URL("https://example.com/help"));
    await expect(o.openUrl("file:///etc/passwd")).rejects.toBe("Not allowed to open url file:///etc/passwd");
    await o.revealItemInDir("/m/a.mp4");
    expect(calls.map((c) => c.args)).toEqual([{ url: "https://example.com/help" }, { url: "file:///etc/passwd" }, { paths: ["/m/a.mp4"] }]);
  });

  it("delivers deep links and dropped paths", async () => {
    const link = await import("./deeplink");
    const drop = await import("./drop");
    const calls = fakeShell((c) => (c.command === "plugin:deep-link|get_current" ? ["lwkwrenly://auth?code=1"] : null));
    const urls: string[][] = [];
    const drops: unknown[] = [];
    await link.onOpenUrl((u) => urls.push(u));
    await drop.onDragDrop((e) => drops.push(e));
    deliver("deep-link://new-url", ["lwkwrenly://auth?code=1"]);
    deliver("drag-drop://drop", { paths: ["/m/a b.mp4"], position: { x: 10, y: 20 } });
    expect(urls).toEqual([["lwkwrenly://auth?code=1"]]);
    expect(drops).toEqual([{ type: "drop", paths: ["/m/a b.mp4"], position: { x: 10, y: 20 } }]);
    expect(await link.getCurrent()).toEqual(["lwkwrenly://auth?code=1"]);
    expect(calls.slice(0, 2).map((c) => c.args)).toEqual([{ event: "deep-link://new-url" }, { event: "drag-drop://drop" }]);
  });
});
