// Settings of the stand-in, from the environment.
import { fileURLToPath } from "node:url";
import { resolve } from "node:path";

const serviceDir = resolve(fileURLToPath(new URL(".", import.meta.url)), "..");

export const DEFAULT_PORT = 8787;

export function configuredPort(env = process.env): number {
  const text = env.PORT ?? "";
  if (text === "") return DEFAULT_PORT;
  const port = Number(text);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`PORT must be a port number, not "${text}"`);
  return port;
}

/** SPLICEWRIGHT_SERVICE_DB, else service/data/service.sqlite. */
export function configuredDbPath(env = process.env): string {
  return env.SPLICEWRIGHT_SERVICE_DB ? resolve(env.SPLICEWRIGHT_SERVICE_DB) : resolve(serviceDir, "data", "service.sqlite");
}
