// A small router: routes are registered per area, answers are {data} with a
// 2xx status or {error} with another, and every /api route states whether it
// needs a bearer token.
import type { IncomingMessage, ServerResponse } from "node:http";
import { authenticate, type Principal } from "./auth.ts";
import type { Db } from "./db.ts";
import { HttpError, diskFull } from "./httpError.ts";
import type { Storage } from "./storage.ts";

export { HttpError };

export interface ServiceEnv {
  db: Db;
  storage: Storage;
  log: (line: string) => void;
  now: () => number;
  /** The address this service is known by (sign-in page links, pairing codes). */
  publicUrl: string;
  /** Host header values (lower case) of requests addressed to this service. */
  hosts: ReadonlySet<string>;
}

export interface Ctx<P extends Principal | null = Principal> {
  env: ServiceEnv;
  req: IncomingMessage;
  res: ServerResponse;
  url: URL;
  principal: P;
  /** Who is asking, for the limits a service keeps per client: the peer's address. */
  client: string;
  readBody(limit: number): Promise<Buffer>;
  readJson(): Promise<Record<string, unknown>>;
}

/** A handler answers a value (sent as {data}), or writes the response itself and answers RAW. */
export const RAW = Symbol("raw");
type Answer = unknown | typeof RAW;

export type Route =
  | { method: string; path: string; auth: "required"; handle(ctx: Ctx<Principal>): Answer | Promise<Answer> }
  | { method: string; path: string; auth: "optional"; handle(ctx: Ctx<Principal | null>): Answer | Promise<Answer> }
  | { method: string; path: string; auth: "none"; handle(ctx: Ctx<null>): Answer | Promise<Answer> };

export const JSON_LIMIT = 32 * 1024 * 1024;

export function sendJson(res: ServerResponse, status: number, value: unknown, headers: Record<string, string> = {}): void {
  const body = JSON.stringify(value);
  res.writeHead(status, { ...headers, "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) });
  res.end(body);
}

export const NOT_ADDRESSED = "This request is not addressed to this service";

/**
 * Only requests that name this service in their Host header are answered, so
 * a web page that reaches the port under another name (DNS rebinding) gets
 * nothing from it.
 */
function addressedHere(env: ServiceEnv, req: IncomingMessage): boolean {
  const host = req.headers.host;
  return typeof host === "string" && env.hosts.has(host.toLowerCase());
}

/** The Host values of a service listening on host:port and known as publicUrl. */
export function serviceHosts(host: string, port: number, publicUrl: string): Set<string> {
  const hosts = new Set([`127.0.0.1:${port}`, `localhost:${port}`, `${host}:${port}`.toLowerCase()]);
  try {
    const url = new URL(publicUrl);
    hosts.add(url.port === "" ? url.hostname.toLowerCase() : url.host.toLowerCase());
  } catch {
    /* not an address: nothing more */
  }
  return hosts;
}

function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers["content-length"] ?? "0");
    if (declared > limit) {
      reject(new HttpError(413, "The request is too large"));
      req.resume();
      return;
    }
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, "The request is too large"));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

export function createRouter(env: ServiceEnv, routes: Route[]) {
  return async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const url = new URL(req.url ?? "/", "http://stand-in.invalid");
    try {
      if (!addressedHere(env, req)) throw new HttpError(421, NOT_ADDRESSED);
      const onPath = routes.filter(
        (r) => r.path === url.pathname || (r.path.endsWith("/*") && url.pathname.startsWith(r.path.slice(0, -1))),
      );
      if (onPath.length === 0) throw new HttpError(404, "Not found");
      const route = onPath.find((r) => r.method === req.method);
      if (!route) throw new HttpError(405, "Method not allowed");
      let principal: Principal | null = null;
      if (route.auth !== "none") {
        const header = req.headers.authorization;
        principal = authenticate(env.db, header);
        if (!principal && (route.auth === "required" || header !== undefined)) {
          throw new HttpError(401, "Sign in to continue");
        }
      }
      const ctx: Ctx<Principal | null> = {
        env,
        req,
        res,
        url,
        principal,
        client: req.socket.remoteAddress ?? "",
        readBody: (limit) => readBody(req, limit),
        async readJson() {
          const raw = (await readBody(req, JSON_LIMIT)).toString("utf8");
          let value: unknown;
          try {
            value = JSON.parse(raw);
          } catch {
            throw new HttpError(400, "The request body is not JSON");
          }
          if (typeof value !== "object" || value === null || Array.isArray(value)) {
            throw new HttpError(400, "The request body must be a JSON object");
          }
          return value as Record<string, unknown>;
        },
      };
      const answer = await (route.handle as (ctx: Ctx<Principal | null>) => Answer)(ctx);
      if (answer === RAW) return;
      sendJson(res, 200, { data: answer ?? null });
    } catch (error) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      const full = diskFull(error);
      if (full) env.log(`${req.method} ${url.pathname}: ${error instanceof Error ? error.message : String(error)}`);
      const known = full ?? (error instanceof HttpError ? error : null);
      if (known) {
        sendJson(res, known.status, { error: known.message }, known.headers);
      } else {
        env.log(`${req.method} ${url.pathname} failed: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
        sendJson(res, 500, { error: "The service failed" });
      }
    }
  };
}

// Argument readers: a wrong or missing member is a 400 with a clear message.
export function text(body: Record<string, unknown>, key: string): string {
  const value = body[key];
  if (typeof value !== "string" || value === "") throw new HttpError(400, `${key} is required`);
  return value;
}
export function optionalText(body: Record<string, unknown>, key: string): string | null {
  const value = body[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== "string") throw new HttpError(400, `${key} must be a text`);
  return value;
}
export function integer(body: Record<string, unknown>, key: string, min = 0): number {
  const value = body[key];
  if (typeof value !== "number" || !Number.isSafeInteger(value) || value < min) {
    throw new HttpError(400, `${key} must be an integer of at least ${min}`);
  }
  return value;
}
export function queryText(url: URL, key: string): string {
  const value = url.searchParams.get(key);
  if (value === null || value === "") throw new HttpError(400, `${key} is required`);
  return value;
}
