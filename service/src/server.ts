// Starts the stand-in on 127.0.0.1 over one SQLite file and a folder of stored bodies beside it.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { openDb, type Db } from "./db.ts";
import { createRouter, serviceHosts, type ServiceEnv } from "./http.ts";
import { allRoutes } from "./routes/index.ts";
import { expireUploads, recoverUploads } from "./routes/projectMedia.ts";
import { blobDirOf, createStorage, type Storage } from "./storage.ts";
import { pruneEvents } from "./throttle.ts";

// How often expired uploads and old throttle events are dropped.
const SWEEP_MS = 10 * 60 * 1000;

export interface ServiceOptions {
  dbPath: string;
  /** 0 picks a free port. */
  port: number;
  host?: string;
  now?: () => number;
  log?: (line: string) => void;
  /** The address the service is known by, when not http://<host>:<port> (SPLICEWRIGHT_SERVICE_URL). */
  publicUrl?: string;
}

export interface RunningService {
  url: string;
  port: number;
  db: Db;
  storage: Storage;
  close(): Promise<void>;
}

export async function startService(options: ServiceOptions): Promise<RunningService> {
  const db = openDb(options.dbPath);
  const now = options.now ?? (() => Date.now());
  const storage = createStorage(db, now, blobDirOf(options.dbPath));
  const host = options.host ?? "127.0.0.1";
  const env: ServiceEnv = {
    db,
    storage,
    log: options.log ?? ((line) => console.error(line)),
    now,
    publicUrl: "",
    hosts: new Set(),
  };
  const handle = createRouter(env, allRoutes);
  const server: Server = createServer((req, res) => void handle(req, res));
  // A backup of gigabytes takes as long as it takes; only a request's head is timed.
  server.requestTimeout = 0;
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port, host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  const url = `http://${host}:${port}`;
  env.publicUrl = (options.publicUrl || url).replace(/\/+$/, "");
  env.hosts = serviceHosts(host, port, env.publicUrl);
  storage.setBaseUrl(url);
  recoverUploads(db);
  const sweep = () => {
    expireUploads(db, now());
    pruneEvents(db, now());
  };
  sweep();
  const sweeper = setInterval(sweep, SWEEP_MS);
  sweeper.unref();
  return {
    url,
    port,
    db,
    storage,
    close: () =>
      new Promise<void>((resolve) => {
        clearInterval(sweeper);
        server.closeAllConnections();
        server.close(() => {
          db.close();
          resolve();
        });
      }),
  };
}
