import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { issueToken } from "../src/auth.ts";
import { createProject } from "../src/routes/projects.ts";
import { request as httpRequest } from "node:http";
import { startService, type RunningService, type ServiceOptions } from "../src/server.ts";

export interface TestService extends RunningService {
  clock: { now: number };
  /** Lines the service wrote to its log. */
  logs: string[];
  token(account: string, projectId?: string | null): string;
  project(account: string, title?: string): string;
  api(
    path: string,
    options?: { token?: string | null; method?: string; body?: unknown; headers?: Record<string, string> },
  ): Promise<{ status: number; body: any; headers: Headers }>;
  stop(): Promise<void>;
}

export async function startTestService(options: Partial<ServiceOptions> = {}): Promise<TestService> {
  const dir = mkdtempSync(join(tmpdir(), "sw-service-"));
  const clock = { now: Date.UTC(2026, 5, 1) };
  const logs: string[] = [];
  const service = await startService({
    dbPath: join(dir, "service.sqlite"),
    port: 0,
    now: () => clock.now,
    log: (line) => void logs.push(line),
    ...options,
  });
  return {
    ...service,
    clock,
    logs,
    token: (account, projectId = null) => issueToken(service.db, account, projectId),
    project: (account, title = "Project") => createProject(service.db, account, title),
    async api(path, options = {}) {
      const headers: Record<string, string> = { ...options.headers };
      if (options.token) headers.Authorization = `Bearer ${options.token}`;
      let body: string | undefined;
      if (options.body !== undefined) {
        headers["Content-Type"] = "application/json";
        body = typeof options.body === "string" ? options.body : JSON.stringify(options.body);
      }
      const res = await fetch(service.url + path, { method: options.method ?? "GET", headers, body });
      const text = await res.text();
      let parsed: unknown = text;
      try {
        parsed = JSON.parse(text);
      } catch {
        /* raw */
      }
      return { status: res.status, body: parsed, headers: res.headers };
    },
    async stop() {
      await service.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export interface RawAnswer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  body: string;
}

/**
 * A request as any client may send it: its own Host header, a JSON body, and
 * the loopback address it comes from (127.0.0.2 is another client than 127.0.0.1).
 */
export function rawRequest(
  url: string,
  options: { method?: string; headers?: Record<string, string>; body?: unknown; from?: string } = {},
): Promise<RawAnswer> {
  const body = options.body === undefined ? undefined : JSON.stringify(options.body);
  const headers: Record<string, string> = { ...options.headers };
  if (body !== undefined) headers["Content-Type"] = "application/json";
  return new Promise((resolve, reject) => {
    const req = httpRequest(url, { method: options.method ?? "GET", headers, localAddress: options.from }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, headers: res.headers, body: Buffer.concat(chunks).toString("utf8") }));
      res.on("error", reject);
    });
    req.on("error", reject);
    req.end(body);
  });
}
