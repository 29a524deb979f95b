// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { afterEach, describe, expect, it, vi } from "vitest";
import * as telemetry from "../telemetry/reportError";
import {
  dbDelete,
  dbGet,
  dbPut,
  deleteFileHandle,
  ensureHandleReadPermission,
  loadFileHandle,
  resetEditorDatabaseForTests,
  saveFileHandle,
} from "./database";
import { readStorage, readStorageJson, removeStorage, writeStorage, writeStorageJson } from "./storage";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("local storage functions", () => {
  it("read, write and remove texts and JSON", () => {
    expect(readStorage("k")).toBe(null);
    expect(readStorage("k", "fb")).toBe("fb");
    writeStorage("k", "v");
    expect(readStorage("k")).toBe("v");
    removeStorage("k");
    expect(readStorage("k", "gone")).toBe("gone");
    writeStorageJson("j", { a: [1] });
    expect(readStorageJson("j", null)).toEqual({ a: [1] });
    writeStorage("j", "");
    expect(readStorageJson("j", 7)).toBe(7);
  });

  it("report a failing storage under their operation and answer the fallback", () => {
    const reports: string[] = [];
    vi.spyOn(telemetry, "reportError").mockImplementation((_e, o) => void reports.push(o.operation));
    const boom = () => {
      throw new Error("quota");
    };
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(boom);
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(boom);
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(boom);
    expect(readStorage("a", "fb")).toBe("fb");
    writeStorage("a", "x");
    removeStorage("a");
    expect(readStorageJson("a", 1)).toBe(1);
    writeStorageJson("a", 2);
    expect(reports).toEqual(["storage:get:a", "storage:set:a", "storage:remove:a", "storage:getJSON:a", "storage:setJSON:a"]);
  });

  it("answer the fallback for text that is not JSON", () => {
    vi.spyOn(telemetry, "reportError").mockImplementation(() => {});
    writeStorage("bad", "{nope");
    expect(readStorageJson("bad", "fb")).toBe("fb");
    expect(telemetry.reportError).toHaveBeenCalledWith(expect.any(SyntaxError), { operation: "storage:getJSON:bad" });
  });
});

describe("browser database functions", () => {
  it("put, get and delete values and file handles", async () => {
    resetEditorDatabaseForTests();
    await dbPut("peaks", "m1", { peaks: [1, 2] });
    expect(await dbGet("peaks", "m1")).toEqual({ peaks: [1, 2] });
    await dbDelete("peaks", "m1");
    expect(await dbGet("peaks", "m1")).toBe(null);
    await saveFileHandle("a", { name: "h" });
    expect(await loadFileHandle("a")).toEqual({ name: "h" });
    await deleteFileHandle("a");
    expect(await loadFileHandle("a")).toBe(null);
  });

  it("never throw when the database cannot open, and stay failed", async () => {
    resetEditorDatabaseForTests();
    const reports: unknown[] = [];
    vi.spyOn(telemetry, "reportError").mockImplementation((_e, o) => void reports.push(o));
    const open = vi.spyOn(indexedDB, "open").mockImplementation(() => {
      throw new Error("disabled");
    });
    await expect(dbGet("peaks", "x")).resolves.toBe(null);
    await expect(dbPut("peaks", "x", 1)).resolves.toBeUndefined();
    await expect(dbDelete("handles", "x")).resolves.toBeUndefined();
    expect(reports).toEqual([
      { operation: "wrenly-cache:get", metadata: { store: "peaks" } },
      { operation: "wrenly-cache:put", metadata: { store: "peaks" } },
      { operation: "wrenly-cache:delete", metadata: { store: "handles" } },
    ]);
    expect(open).toHaveBeenCalledTimes(1);
    resetEditorDatabaseForTests();
  });

  it("report a value the database cannot store", async () => {
    resetEditorDatabaseForTests();
    const reports: unknown[] = [];
    vi.spyOn(telemetry, "reportError").mockImplementation((_e, o) => void reports.push(o));
    await expect(dbPut("peaks", "f", () => 1)).resolves.toBeUndefined();
    expect(reports).toEqual([{ operation: "wrenly-cache:put", metadata: { store: "peaks" } }]);
  });
});

describe("ensureHandleReadPermission", () => {
  const handle = (query: string, request?: string) => ({
    queryPermission: async () => query,
    ...(request !== undefined ? { requestPermission: async () => request } : {}),
  });
  it.each([
    [{}, false, "granted"],
    [handle("granted"), false, "granted"],
    [handle("denied", "granted"), false, "denied"],
    [handle("prompt", "granted"), false, "prompt"],
    [handle("prompt"), true, "prompt"],
    [handle("denied"), true, "denied"],
    [handle("prompt", "granted"), true, "granted"],
    [handle("prompt", "denied"), true, "denied"],
    [handle("prompt", "weird"), true, "prompt"],
  ])("%o interactive=%s → %s", async (h, interactive, expected) => {
    expect(await ensureHandleReadPermission(h, interactive)).toBe(expected);
  });
});
