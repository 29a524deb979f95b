import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { issueToken } from "../src/auth.ts";
import { createProject } from "../src/routes/projects.ts";
import { startService, type RunningService } from "../src/server.ts";

export interface TestService extends RunningService {
  clock: { now: number };
  /** Lines the service wrote to its log. */
  logs: string[];
  token(account: string, projectId?: string | null): string;
  project(account: string, title?: string): string;
  api(
    path: string,
    options?: { token?: string | null; method?: string; body?: unknown; headers?: Record<string, string> },
  ): Promise<{ status: number; body: any }>;
  stop(): Promise<void>;
}

export async function startTestService(): Promise<TestService> {
  const dir = mkdtempSync(join(tmpdir(), "sw-service-"));
  const clock = { now: Date.UTC(2026, 5, 1) };
  const logs: string[] = [];
  const service = await startService({
    dbPath: join(dir, "service.sqlite"),
    port: 0,
    now: () => clock.now,
    log: (line) => void logs.push(line),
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
      return { status: res.status, body: parsed };
    },
    async stop() {
      await service.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
