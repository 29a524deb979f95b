import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deliver, fakeShell } from "./testing/fakeShell";

type Events = typeof import("./events");
let events: Events;

beforeEach(async () => {
  vi.resetModules();
  delete (globalThis as { __SWFW_INTERNALS__?: unknown }).__SWFW_INTERNALS__;
  events = await import("./events");
});
afterEach(() => vi.unstubAllGlobals());

describe("events", () => {
  it("registers each event once with the shell and delivers to every handler", async () => {
    const calls = fakeShell(() => null);
    const a: unknown[] = [];
    const b: unknown[] = [];
    const offA = await events.listen("panel:state", (m) => a.push(m.payload));
    const offB = await events.listen("panel:state", (m) => b.push(m.payload));
    expect(calls.map((c) => [c.command, c.args])).toEqual([["plugin:event|listen", { event: "panel:state" }]]);

    deliver("panel:state", { v: 1 });
    deliver("panel:seek", { frame: 3 });
    expect(a).toEqual([{ v: 1 }]);
    expect(b).toEqual([{ v: 1 }]);

    offA();
    deliver("panel:state", { v: 2 });
    expect(a).toEqual([{ v: 1 }]);
    expect(b).toEqual([{ v: 1 }, { v: 2 }]);
    expect(calls).toHaveLength(1);
    offB();
    offB(); // twice is harmless
    await vi.waitFor(() => expect(calls.map((c) => c.command)).toEqual(["plugin:event|listen", "plugin:event|unlisten"]));
    deliver("panel:state", { v: 3 });
    expect(b).toHaveLength(2);
  });

  it("a refused listen rejects with the shell's message and keeps no handler", async () => {
    fakeShell(() => {
      throw 'event|listen is not allowed for the window "other"';
    });
    const seen: unknown[] = [];
    await expect(events.listen("x", (m) => seen.push(m))).rejects.toBe('event|listen is not allowed for the window "other"');
    deliver("x", 1);
    expect(seen).toEqual([]);
  });

  it("once fires for the first event only", async () => {
    fakeShell(() => null);
    const seen: unknown[] = [];
    await events.once("deep-link://new-url", (m) => seen.push(m.payload));
    deliver("deep-link://new-url", ["a"]);
    deliver("deep-link://new-url", ["b"]);
    expect(seen).toEqual([["a"]]);
  });

  it("emits to all and to one label", async () => {
    const calls = fakeShell(() => null);
    await events.emit("panel:hello", { panel: "bin" });
    await events.emitTo("main", "panel:ops", { ops: [] });
    await events.emitTo("panel-bin", "panel:seek");
    expect(calls.map((c) => [c.command, c.args])).toEqual([
      ["plugin:event|emit", { event: "panel:hello", payload: { panel: "bin" } }],
      ["plugin:event|emit_to", { target: "main", event: "panel:ops", payload: { ops: [] } }],
      ["plugin:event|emit_to", { target: "panel-bin", event: "panel:seek", payload: null }],
    ]);
  });
});
