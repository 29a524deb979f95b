// Starts the stand-in on 127.0.0.1 over one SQLite file.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { openDb, type Db } from "./db.ts";
import { createRouter, type ServiceEnv } from "./http.ts";
import { allRoutes } from "./routes/index.ts";
import { createStorage, type Storage } from "./storage.ts";

export interface ServiceOptions {
  dbPath: string;
  /** 0 picks a free port. */
  port: number;
  host?: string;
  now?: () => number;
  log?: (line: string) => void;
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
  const storage = createStorage(db, now);
  const env: ServiceEnv = { db, storage, log: options.log ?? ((line) => console.error(line)), now };
  const handle = createRouter(env, allRoutes);
  const server: Server = createServer((req, res) => void handle(req, res));
  const host = options.host ?? "127.0.0.1";
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(options.port, host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  const url = `http://${host}:${port}`;
  storage.setBaseUrl(url);
  return {
    url,
    port,
    db,
    storage,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => {
          db.close();
          resolve();
        });
      }),
  };
}
