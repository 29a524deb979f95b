// Bearer tokens: handed out once in the clear, stored only as SHA-256 hashes.
import { createHash } from "node:crypto";
import type { Db } from "./db.ts";
import { nowIso } from "./db.ts";
import { newSecret } from "./ids.ts";

export interface Principal {
  accountId: string;
  /** Set for a token pinned to one project. */
  projectId: string | null;
}

const hash = (token: string) => createHash("sha256").update(token).digest("hex");

export function ensureAccount(db: Db, accountId: string): void {
  db.prepare("INSERT OR IGNORE INTO accounts (id, created_at) VALUES (?, ?)").run(accountId, nowIso());
}

export function issueToken(db: Db, accountId: string, projectId: string | null = null): string {
  if (accountId.trim() === "") throw new Error("an account name is required");
  ensureAccount(db, accountId);
  const token = `swt_${newSecret()}`;
  db.prepare("INSERT INTO tokens (token_hash, account_id, project_id, created_at) VALUES (?, ?, ?, ?)").run(
    hash(token),
    accountId,
    projectId,
    nowIso(),
  );
  return token;
}

/** The principal of an "Authorization: Bearer <token>" header, or null. */
export function authenticate(db: Db, header: string | undefined): Principal | null {
  const match = /^Bearer ([A-Za-z0-9._~+/=-]+)$/.exec(header ?? "");
  if (!match) return null;
  const row = db.prepare("SELECT account_id, project_id FROM tokens WHERE token_hash = ?").get(hash(match[1])) as
    { account_id: string; project_id: string | null } | undefined;
  return row ? { accountId: row.account_id, projectId: row.project_id } : null;
}
