import { afterEach, describe, expect, it, vi } from "vitest";

const connection = { serverUrl: "https://service.example", token: null as string | null };
let restore = () => {};
const restored = new Promise<void>((resolve) => (restore = resolve));
vi.mock("../server/link", () => ({ getServerConnection: () => ({ ...connection }), pairingsRestored: () => restored }));
const httpFetch = vi.fn(async (_url: string, _init: RequestInit) => new Response(null, { status: 202 }));
vi.mock("../platform/http", () => ({ httpFetch: (url: string, init: RequestInit) => httpFetch(url, init) }));

const { sendReport } = await import("./startTelemetry");

afterEach(() => httpFetch.mockClear());

describe("the report sender", () => {
  it("waits for the pairings, then posts to the paired server with its token", async () => {
    const sent = sendReport('{"operation":"app.crash"}');
    await new Promise((r) => setTimeout(r, 0));
    expect(httpFetch).not.toHaveBeenCalled();
    Object.assign(connection, { serverUrl: "https://paired.example", token: "tok-1" });
    restore();
    expect(await sent).toEqual({ status: 202 });
    expect(httpFetch).toHaveBeenCalledTimes(1);
    const [url, init] = httpFetch.mock.calls[0];
    expect(url).toBe("https://paired.example/api/report-error");
    expect(init.method).toBe("POST");
    expect(init.body).toBe('{"operation":"app.crash"}');
    expect(init.headers).toEqual({ "Content-Type": "application/json", Authorization: "Bearer tok-1" });
  });
});
