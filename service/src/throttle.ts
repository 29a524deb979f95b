// Limits over time, as a public service keeps them: so many events of a kind
// per key (an e-mail address, a client) within a sliding window. Kept in the
// database, so a restart does not hand out a fresh allowance.
import type { Db } from "./db.ts";
import { HttpError } from "./httpError.ts";

export interface Limit {
  /** What is counted ("code-sent-address", …). */
  scope: string;
  max: number;
  windowMs: number;
}

const minutes = (ms: number) => Math.max(1, Math.ceil(ms / 60_000));

/** The 429 a throttled caller gets, with the seconds until it may try again. */
export function tooMany(message: string, waitMs: number): HttpError {
  const wait = minutes(waitMs);
  return new HttpError(429, `${message} — try again in ${wait} minute${wait === 1 ? "" : "s"}`, {
    "Retry-After": String(Math.max(1, Math.ceil(waitMs / 1000))),
  });
}

/** How long until one more event of the key is allowed; 0 when it is allowed now. */
export function waitFor(db: Db, now: number, limit: Limit, key: string): number {
  const since = now - limit.windowMs;
  const rows = db
    .prepare("SELECT at FROM throttle_events WHERE scope = ? AND key = ? AND at > ? ORDER BY at DESC LIMIT ?")
    .all(limit.scope, key, since, limit.max) as { at: number }[];
  if (rows.length < limit.max) return 0;
  // The oldest of the last `max` events must leave the window first.
  return rows[rows.length - 1].at + limit.windowMs - now;
}

/** Throws the throttled answer when any of the limits is used up for its key. */
export function checkLimits(db: Db, now: number, message: string, checks: [Limit, string][]): void {
  const wait = Math.max(0, ...checks.map(([limit, key]) => waitFor(db, now, limit, key)));
  if (wait > 0) throw tooMany(message, wait);
}

export function countEvent(db: Db, now: number, checks: [Limit, string][]): void {
  const insert = db.prepare("INSERT INTO throttle_events (scope, key, at) VALUES (?, ?, ?)");
  const prune = db.prepare("DELETE FROM throttle_events WHERE scope = ? AND key = ? AND at <= ?");
  db.transaction(() => {
    for (const [limit, key] of checks) {
      prune.run(limit.scope, key, now - limit.windowMs);
      insert.run(limit.scope, key, now);
    }
  })();
}

/** Events older than any window count for nothing: dropped now and then. */
export function pruneEvents(db: Db, now: number, olderThanMs = 24 * 60 * 60 * 1000): void {
  db.prepare("DELETE FROM throttle_events WHERE at <= ?").run(now - olderThanMs);
}
