import { describe, expect, it, vi } from "vitest";
import { createErrorReporter } from "./reportError";

function setup() {
  let clock = 1_000_000;
  const posts: { url: string; body: Record<string, unknown> }[] = [];
  const console = { warn: vi.fn(), error: vi.fn() };
  const post = vi.fn(async (url: string, init: RequestInit) => {
    posts.push({ url, body: JSON.parse(String(init.body)) });
    expect(init.method).toBe("POST");
    expect(init.headers).toEqual({ "Content-Type": "application/json" });
    return new Response(null, { status: 204 });
  });
  const reporter = createErrorReporter({ now: () => clock, console, defaultFetch: post });
  return { reporter, posts, console, post, advance: (ms: number) => (clock += ms) };
}

describe("reportError", () => {
  it("builds the record from an error object, in member order", () => {
    const { reporter, posts } = setup();
    class WrenlyError extends Error {}
    const error = new WrenlyError("disk full");
    error.stack = "WrenlyError: disk full\n  at x";
    reporter.reportError(error, { operation: "export.write", file: "a.ts", line: 3, column: 9, metadata: { n: 1 } });
    expect(posts[0].url).toBe("/api/report-error");
    expect(JSON.stringify(posts[0].body)).toBe(
      '{"operation":"export.write","message":"disk full","stack":"WrenlyError: disk full\\n  at x","errorType":"WrenlyError","severity":"error","file":"a.ts","line":3,"column":9,"metadata":{"n":1}}',
    );
  });

  it("turns a thrown text into message, null stack and UnknownError, without metadata before configuration", () => {
    const { reporter, posts } = setup();
    reporter.reportError("plain text", { operation: "op", severity: "warning" });
    expect(posts[0].body).toEqual({
      operation: "op",
      message: "plain text",
      stack: null,
      errorType: "UnknownError",
      severity: "warning",
    });
  });

  it("merges the configured context under the caller's metadata and posts with the configured function", () => {
    const { reporter, posts, post } = setup();
    const sent: string[] = [];
    const context = { app: "wrenly-desktop", app_version: "1.0.0", launch_id: "abc" };
    reporter.configureReportError({
      context,
      fetch: async (url, init) => {
        sent.push(`${url} ${init.body}`);
        return null;
      },
    });
    context.app = "changed later";
    reporter.reportError(new Error("a"), { operation: "op", metadata: { launch_id: "mine", extra: true } });
    expect(post).not.toHaveBeenCalled();
    expect(posts).toHaveLength(0);
    const body = JSON.parse(sent[0].slice(sent[0].indexOf(" ") + 1));
    expect(sent[0].startsWith("/api/report-error ")).toBe(true);
    expect(body.metadata).toEqual({ app: "wrenly-desktop", app_version: "1.0.0", launch_id: "mine", extra: true });
    expect(Object.keys(body.metadata)).toEqual(["app", "app_version", "launch_id", "extra"]);
  });

  it("drops duplicates within 10 s without extending the window; severity and metadata are not part of the key", () => {
    const { reporter, posts, advance } = setup();
    const error = new Error("same");
    const sentAt: number[] = [];
    for (let t = 0; t <= 28_000; t += 4_000) {
      const before = posts.length;
      reporter.reportError(error, { operation: "op", severity: t % 8000 ? "info" : "error", metadata: { t } });
      if (posts.length > before) sentAt.push(t);
      advance(4_000);
    }
    expect(sentAt).toEqual([0, 12_000, 24_000]);
  });

  it("sends at 10,000 ms but not at 9,999 ms, and tells reports apart by file, line and column", () => {
    const { reporter, posts, advance } = setup();
    const error = new Error("x");
    reporter.reportError(error, { operation: "op", line: 1 });
    reporter.reportError(error, { operation: "op", line: 2 });
    reporter.reportError(error, { operation: "op", line: 2, column: 1 });
    reporter.reportError(error, { operation: "op", file: "f", line: 2, column: 1 });
    expect(posts).toHaveLength(4);
    advance(9_999);
    reporter.reportError(error, { operation: "op", line: 1 });
    expect(posts).toHaveLength(4);
    advance(1);
    reporter.reportError(error, { operation: "op", line: 1 });
    expect(posts).toHaveLength(5);
  });

  it("sends at most 50 reports per page load and warns once", () => {
    const { reporter, posts, console } = setup();
    for (let i = 0; i < 53; i++) reporter.reportError(new Error(`e${i}`), { operation: "op" });
    expect(posts).toHaveLength(50);
    expect(console.warn).toHaveBeenCalledTimes(1);
    expect(console.warn).toHaveBeenCalledWith("[reportError] 50 reports sent this session — further reports suppressed");
  });

  it("logs a failing post to the console and never throws", async () => {
    const { reporter, console } = setup();
    reporter.configureReportError({
      fetch: () => {
        throw new Error("offline");
      },
    });
    expect(() => reporter.reportError(new Error("a"), { operation: "op" })).not.toThrow();
    reporter.configureReportError({ fetch: async () => Promise.reject(new Error("refused")) });
    reporter.reportError(new Error("b"), { operation: "op" });
    await new Promise((r) => setTimeout(r, 0));
    expect(console.error.mock.calls).toEqual([
      ["[reportError]", "offline"],
      ["[reportError]", "refused"],
    ]);
  });
});
