import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeShell, type ShellCall } from "../platform/testing/fakeShell";

function memoryStorage() {
  const map = new Map<string, string>();
  return {
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, String(v)),
    removeItem: (k: string) => void map.delete(k),
  };
}

beforeEach(() => {
  vi.resetModules();
  delete (globalThis as { __SWFW_INTERNALS__?: unknown }).__SWFW_INTERNALS__;
  vi.stubGlobal("localStorage", memoryStorage());
});
afterEach(() => vi.unstubAllGlobals());

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("NativeFileBlob", () => {
  it("clamps ranges to the stat size and makes no call for an empty one", async () => {
    const { openPath } = await import("./nativeAdapter");
    const calls = fakeShell((c) => {
      // The shell answers the size as a bare number.
      if (c.command === "stat_file") return 50;
      if (c.command === "read_range") return new Uint8Array(Number(c.args.len)).fill(7);
      throw "unexpected";
    });
    const blob = await openPath("/m/a.mp4");
    expect([blob.path, blob.size]).toEqual(["/m/a.mp4", 50]);
    expect((await blob.slice(-10, 100).arrayBuffer()).byteLength).toBe(50);
    expect((await blob.slice(60, 80).arrayBuffer()).byteLength).toBe(0);
    // Like a Blob, a slice without an end runs to the end of the file.
    expect((await blob.slice(40).arrayBuffer()).byteLength).toBe(10);
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["stat_file", { path: "/m/a.mp4" }],
      ["read_range", { path: "/m/a.mp4", offset: 0, len: 50 }],
      ["read_range", { path: "/m/a.mp4", offset: 40, len: 10 }],
    ]);
  });

  it("rejects with the shell's text when the file cannot be opened", async () => {
    const { openPath } = await import("./nativeAdapter");
    fakeShell(() => {
      throw "open /m/gone.mp4: No such file or directory";
    });
    await expect(openPath("/m/gone.mp4")).rejects.toBe("open /m/gone.mp4: No such file or directory");
  });
});

describe("pickPaths", () => {
  it("answers null for a cancelled dialog without any other call", async () => {
    const { pickPaths } = await import("./nativeAdapter");
    const calls = fakeShell(() => null);
    expect(await pickPaths()).toBeNull();
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      [
        "plugin:dialog|open",
        { multiple: true, title: "Import footage", filters: [{ name: "Video", extensions: ["mp4", "mov", "m4v", "webm"] }] },
      ],
    ]);
  });

  it("adopts every pick, answers the paths in pick order and bookmarks them", async () => {
    const { pickPaths } = await import("./nativeAdapter");
    const { readBookmarks } = await import("./bookmarks");
    const calls = fakeShell((c) => {
      if (c.command === "plugin:dialog|open") return "file:///m/a%20b.mp4";
      if (c.command === "adopt_picked_file") return "/m/a b.mp4";
      if (c.command === "bookmark_paths") return ["bm-1"];
      throw "unexpected";
    });
    expect(await pickPaths()).toEqual(["/m/a b.mp4"]);
    await settle();
    await settle();
    expect(calls.map((c) => c.command)).toEqual(["plugin:dialog|open", "adopt_picked_file", "bookmark_paths"]);
    expect(calls[1].args).toEqual({ picked: "file:///m/a%20b.mp4" });
    expect(readBookmarks()).toEqual({ "/m/a b.mp4": "bm-1" });
  });

  it("rejects with the first refusal of adopt_picked_file", async () => {
    const { pickPaths } = await import("./nativeAdapter");
    fakeShell((c) => {
      if (c.command === "plugin:dialog|open") return ["/m/a.mp4", "smb://host/b.mp4"];
      if (c.command === "adopt_picked_file" && c.args.picked !== "/m/a.mp4") throw "the picked file is not on this device";
      return c.args.picked;
    });
    await expect(pickPaths()).rejects.toBe("the picked file is not on this device");
  });
});

describe("bookmarks", () => {
  it("keeps the newest 1,000 and moves a path bookmarked again to the newest end", async () => {
    const { saveBookmarks, readBookmarks, BOOKMARKS_KEY } = await import("./bookmarks");
    const old = Object.fromEntries(Array.from({ length: 1000 }, (_, i) => [`/m/${i}.mp4`, `b${i}`]));
    localStorage.setItem(BOOKMARKS_KEY, JSON.stringify(old));
    fakeShell((c) => (c.args.paths as string[]).map((p) => (p === "/m/none.mp4" ? null : `new:${p}`)));
    await saveBookmarks(["/m/5.mp4", "/m/new.mp4", "/m/none.mp4"]);
    const keys = Object.keys(readBookmarks());
    expect(keys).toHaveLength(1000);
    expect(keys.slice(-2)).toEqual(["/m/5.mp4", "/m/new.mp4"]);
    expect(keys[0]).toBe("/m/1.mp4");
    expect(readBookmarks()["/m/5.mp4"]).toBe("new:/m/5.mp4");
  });

  it("leaves the list as it was when the shell issues no bookmarks, and reads junk as empty", async () => {
    const { saveBookmarks, readBookmarks, BOOKMARKS_KEY } = await import("./bookmarks");
    localStorage.setItem(BOOKMARKS_KEY, JSON.stringify({ "/m/a.mp4": "x" }));
    fakeShell(() => [null]);
    await saveBookmarks(["/m/b.mp4"]);
    expect(readBookmarks()).toEqual({ "/m/a.mp4": "x" });
    localStorage.setItem(BOOKMARKS_KEY, "[1,2]");
    expect(readBookmarks()).toEqual({});
    localStorage.setItem(BOOKMARKS_KEY, "{not json");
    expect(readBookmarks()).toEqual({});
  });

  it("restores every bookmark oldest first and swallows a refusal", async () => {
    const { restoreSavedBookmarks, BOOKMARKS_KEY } = await import("./bookmarks");
    const calls = fakeShell(() => {
      throw "restore failed";
    });
    await restoreSavedBookmarks();
    expect(calls).toHaveLength(0);
    localStorage.setItem(BOOKMARKS_KEY, JSON.stringify({ "/m/a.mp4": "a", "/m/b.mp4": "b" }));
    await expect(restoreSavedBookmarks()).resolves.toBeUndefined();
    expect(calls.map((c) => c.args)).toEqual([{ bookmarks: ["a", "b"] }]);
  });
});

describe("the other adapter functions and host functions", () => {
  it("sends each command with its arguments", async () => {
    const adapter = await import("./nativeAdapter");
    const host = await import("../telemetry/hostFunctions");
    const answers: Record<string, unknown> = {
      run_sidecar_transcode: "/t/a-h264.mp4",
      "plugin:dialog|save": "/out/cut.mp4",
      "plugin:dialog|open": ["/not/a/folder"],
      diag_read: ["/logs/splicewright.log", "tail"],
      run_sidecar_render: "/out/cut.mp4",
    };
    const calls: ShellCall[] = fakeShell((c) => answers[c.command] ?? null);
    expect(await adapter.transcodeFile("/m/a.mov")).toBe("/t/a-h264.mp4");
    await adapter.writeFileBytes("C:\\Exports\\cut 1.mp4", new Uint8Array([1, 2, 3]));
    await adapter.uploadFile("/m/a.mp4", "https://s/u?sig=1", "video/mp4");
    expect(await adapter.saveFilePath({ title: "Export MP4", defaultName: "sequence.mp4", extension: "mp4", formatLabel: "MP4" })).toBe(
      "/out/cut.mp4",
    );
    expect(await adapter.pickDirectory("Backup folder")).toBeNull();
    await adapter.revealPath("/out/cut.mp4");
    expect(await host.readDiagLog()).toEqual({ path: "/logs/splicewright.log", tail: "tail" });
    expect(await (await import("./hostExport")).runSidecarRender({ version: 1 }, { m: "/m/a.mp4" }, "/out/cut.mp4")).toBe("/out/cut.mp4");
    expect(adapter.nativeAdapter.revealLabel).toBe("Show in folder");

    const write = calls.find((c) => c.command === "write_file")!;
    expect(write.headers.path).toBe("C%3A%5CExports%5Ccut%201.mp4");
    expect([...write.body]).toEqual([1, 2, 3]);
    expect(calls.filter((c) => c.command !== "write_file").map((c) => [c.command, c.args])).toEqual([
      ["run_sidecar_transcode", { input: "/m/a.mov" }],
      ["upload_file", { path: "/m/a.mp4", url: "https://s/u?sig=1", contentType: "video/mp4" }],
      ["plugin:dialog|save", { title: "Export MP4", defaultPath: "sequence.mp4", filters: [{ name: "MP4", extensions: ["mp4"] }] }],
      ["plugin:dialog|open", { directory: true, title: "Backup folder" }],
      ["plugin:opener|reveal_item_in_dir", { paths: ["/out/cut.mp4"] }],
      ["diag_read", { maxBytes: 16384 }],
      ["run_sidecar_render", { planJson: '{"version":1}', mediaMapJson: '{"m":"/m/a.mp4"}', output: "/out/cut.mp4" }],
    ]);
  });

  it("lets a transcode refusal through unchanged, and the log sink and developer tools swallow theirs", async () => {
    const adapter = await import("./nativeAdapter");
    const host = await import("../telemetry/hostFunctions");
    const { diagLog } = await import("../telemetry/diagLog");
    const calls = fakeShell(() => {
      throw "ffmpeg exited 1: boom";
    });
    await expect(adapter.transcodeFile("/m/a.mov")).rejects.toBe("ffmpeg exited 1: boom");
    host.installDiagLogSink();
    diagLog("test", "hello");
    host.openDevtools();
    await settle();
    const line = calls.find((c) => c.command === "diag_log")!.args.line as string;
    expect(line).toMatch(/^\d{4}-\d\d-\d\dT.* \[test\] hello$/);
    expect(calls.some((c) => c.command === "open_devtools")).toBe(true);
  });
});
