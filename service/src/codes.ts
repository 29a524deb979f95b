// Short-lived codes of sign-in: e-mail codes (written to the log in place of
// a mail), browser hand-off codes ("hx_…", tied to a PKCE challenge) and
// pairing codes ("qr_…"). Codes are stored only as hashes and every one is
// good for one use. E-mail codes are six digits, so what can be asked for and
// guessed is limited per address and per client over time, whatever the
// number of codes and resends.
import { createHash, randomInt, timingSafeEqual } from "node:crypto";
import { issueToken } from "./auth.ts";
import type { Db } from "./db.ts";
import { HttpError } from "./http.ts";
import { newId, newSecret } from "./ids.ts";
import { checkLimits, countEvent, type Limit } from "./throttle.ts";

export const EMAIL_CODE_MS = 15 * 60 * 1000;
export const EMAIL_CODE_TRIES = 5;
export const ONE_TIME_CODE_MS = 5 * 60 * 1000;

const HOUR = 60 * 60 * 1000;
/** Codes sent (new ones and resends). */
export const SENDS_PER_ADDRESS: Limit = { scope: "code-sent-address", max: 5, windowMs: HOUR };
export const SENDS_PER_CLIENT: Limit = { scope: "code-sent-client", max: 20, windowMs: HOUR };
/** Wrong codes judged; once used up, no code is judged until the window moves on. */
export const WRONG_PER_ADDRESS: Limit = { scope: "code-wrong-address", max: 10, windowMs: HOUR };
export const WRONG_PER_CLIENT: Limit = { scope: "code-wrong-client", max: 30, windowMs: HOUR };

function countSend(db: Db, now: number, email: string, client: string): void {
  const checks: [Limit, string][] = [
    [SENDS_PER_ADDRESS, email],
    [SENDS_PER_CLIENT, client],
  ];
  checkLimits(db, now, "Too many sign-in codes were asked for", checks);
  countEvent(db, now, checks);
}

const hash = (text: string) => createHash("sha256").update(text).digest("hex");

export const pkceChallengeOf = (verifier: string) => createHash("sha256").update(verifier).digest("base64url");

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

export function normaliseEmail(email: string): string {
  const address = email.trim().toLowerCase();
  if (!/^[^\s@]+@[^\s@]+$/.test(address) || address.length > 254) throw new HttpError(400, "Enter a valid email address");
  return address;
}

const sixDigits = () => String(randomInt(0, 1_000_000)).padStart(6, "0");

/** Starts an e-mail sign-in; answers the request id and the code to "mail". */
export function newEmailCode(db: Db, now: number, email: string, label: string | null, client: string): { id: string; code: string } {
  const address = normaliseEmail(email);
  countSend(db, now, address, client);
  const id = newId("emc");
  const code = sixDigits();
  db.prepare("INSERT INTO email_codes (id, email, code_hash, label, expires_at) VALUES (?, ?, ?, ?, ?)").run(
    id,
    address,
    hash(code),
    label,
    now + EMAIL_CODE_MS,
  );
  return { id, code };
}

interface EmailCodeRow {
  id: string;
  email: string;
  code_hash: string;
  expires_at: number;
  tries: number;
  used: number;
}

function liveEmailCode(db: Db, id: string): EmailCodeRow {
  const row = db.prepare("SELECT * FROM email_codes WHERE id = ?").get(id) as EmailCodeRow | undefined;
  if (!row || row.used) throw new HttpError(400, "This sign-in has ended — ask for a new code");
  return row;
}

/** A new code for the same request: the old one stops working and the tries start again. */
export function resendEmailCode(db: Db, now: number, id: string, client: string): { email: string; code: string } {
  const row = liveEmailCode(db, id);
  countSend(db, now, row.email, client);
  const code = sixDigits();
  db.prepare("UPDATE email_codes SET code_hash = ?, expires_at = ?, tries = 0 WHERE id = ?").run(hash(code), now + EMAIL_CODE_MS, id);
  return { email: row.email, code };
}

/** The account (its e-mail address) whose code this is; the code is spent. */
export function checkEmailCode(db: Db, now: number, id: string, code: string, client: string): string {
  const row = liveEmailCode(db, id);
  const wrongs: [Limit, string][] = [
    [WRONG_PER_ADDRESS, row.email],
    [WRONG_PER_CLIENT, client],
  ];
  checkLimits(db, now, "Too many wrong codes", wrongs);
  if (row.tries >= EMAIL_CODE_TRIES) throw new HttpError(429, "Too many tries — ask for a new code");
  if (now >= row.expires_at) throw new HttpError(400, "This code has expired — ask for a new one");
  if (!sameText(hash(code.trim()), row.code_hash)) {
    db.prepare("UPDATE email_codes SET tries = tries + 1 WHERE id = ?").run(id);
    countEvent(db, now, wrongs);
    throw new HttpError(400, row.tries + 1 >= EMAIL_CODE_TRIES ? "Too many tries — ask for a new code" : "That code is not right");
  }
  // Only one verify can take the code, even when two arrive together.
  const taken = db.prepare("UPDATE email_codes SET used = 1 WHERE id = ? AND used = 0").run(id);
  if (taken.changes === 0) throw new HttpError(400, "This sign-in has ended — ask for a new code");
  return row.email;
}

/** A signed-in browser on the service's sign-in page, for the hand-off that follows. */
export function newBrowserSession(db: Db, now: number, accountId: string): string {
  const secret = newSecret(24);
  db.prepare("INSERT INTO one_time_codes (code_hash, kind, account_id, expires_at) VALUES (?, 'session', ?, ?)").run(
    hash(secret),
    accountId,
    now + ONE_TIME_CODE_MS,
  );
  return secret;
}

export function takeBrowserSession(db: Db, now: number, secret: string): string {
  return takeCode(db, now, "session", secret, "Sign in again — this sign-in page has expired").account_id;
}

export function newHandoffCode(db: Db, now: number, accountId: string, challenge: string): string {
  const code = `hx_${newSecret(24)}`;
  db.prepare("INSERT INTO one_time_codes (code_hash, kind, account_id, challenge, expires_at) VALUES (?, 'handoff', ?, ?, ?)").run(
    hash(code),
    accountId,
    challenge,
    now + ONE_TIME_CODE_MS,
  );
  return code;
}

export function newPairingCode(db: Db, now: number, accountId: string, projectId: string | null): string {
  const code = `qr_${newSecret(24)}`;
  db.prepare("INSERT INTO one_time_codes (code_hash, kind, account_id, project_id, expires_at) VALUES (?, 'pairing', ?, ?, ?)").run(
    hash(code),
    accountId,
    projectId,
    now + ONE_TIME_CODE_MS,
  );
  return code;
}

interface OneTimeRow {
  account_id: string;
  project_id: string | null;
  challenge: string | null;
  expires_at: number;
}

/** Takes a code of the kind once: a second use, an expired or unknown code is refused. */
function takeCode(db: Db, now: number, kind: string, code: string, refusal: string): OneTimeRow {
  const row = db.prepare("SELECT * FROM one_time_codes WHERE code_hash = ? AND kind = ?").get(hash(code), kind) as
    (OneTimeRow & { used: number }) | undefined;
  if (!row || row.used) throw new HttpError(400, refusal);
  const taken = db.prepare("UPDATE one_time_codes SET used = 1 WHERE code_hash = ? AND used = 0").run(hash(code));
  if (taken.changes === 0 || now >= row.expires_at) throw new HttpError(400, refusal);
  return row;
}

/** A hand-off code for a token; the verifier must match the challenge the sign-in began with. */
export function exchangeHandoffCode(db: Db, now: number, code: string, verifier: string | null): string {
  // The code is spent on the first try, so a wrong verifier cannot be retried against it.
  const row = takeCode(db, now, "handoff", code, "This sign-in code is not valid any more — sign in again");
  if (row.challenge !== null && (verifier === null || !sameText(pkceChallengeOf(verifier), row.challenge))) {
    throw new HttpError(400, "This sign-in could not be verified — sign in again from the editor");
  }
  return issueToken(db, row.account_id);
}

export function redeemPairingCode(db: Db, now: number, code: string): { token: string; projectId: string | null } {
  const row = takeCode(db, now, "pairing", code, "This pairing code is not valid any more");
  return { token: issueToken(db, row.account_id, row.project_id), projectId: row.project_id };
}
