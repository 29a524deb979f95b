// Error reports. A report without a token is taken (pop-out windows and the
// first moments of a page report without one); a wrong token is refused.
// Reports without a token are anyone's to send, so they are kept small, few
// per client over time, and only the newest of them are kept.
import { nowIso } from "../db.ts";
import { HttpError, type Route } from "../http.ts";
import { checkLimits, countEvent, type Limit } from "../throttle.ts";

const REPORT_LIMIT = 256 * 1024;
export const ANONYMOUS_REPORT_LIMIT = 32 * 1024;
export const ANONYMOUS_REPORTS_PER_CLIENT: Limit = { scope: "report-anonymous-client", max: 30, windowMs: 10 * 60 * 1000 };
export const ANONYMOUS_REPORTS_KEPT = 1000;

export const reportErrorRoutes: Route[] = [
  {
    method: "POST",
    path: "/api/report-error",
    auth: "optional",
    async handle({ env, principal, client, readBody }) {
      const anonymous = principal === null;
      const limits: [Limit, string][] = [[ANONYMOUS_REPORTS_PER_CLIENT, client]];
      if (anonymous) checkLimits(env.db, env.now(), "Too many error reports", limits);
      const raw = (await readBody(anonymous ? ANONYMOUS_REPORT_LIMIT : REPORT_LIMIT)).toString("utf8");
      let report: Record<string, unknown>;
      try {
        report = JSON.parse(raw);
      } catch {
        throw new HttpError(400, "The report is not JSON");
      }
      if (typeof report !== "object" || report === null || typeof report.operation !== "string" || typeof report.message !== "string") {
        throw new HttpError(400, "A report needs an operation and a message");
      }
      if (anonymous) countEvent(env.db, env.now(), limits);
      const result = env.db
        .prepare("INSERT INTO error_reports (account_id, operation, body, received_at) VALUES (?, ?, ?, ?)")
        .run(principal?.accountId ?? null, report.operation, raw, nowIso());
      if (anonymous) {
        env.db
          .prepare(
            "DELETE FROM error_reports WHERE account_id IS NULL AND id NOT IN (SELECT id FROM error_reports WHERE account_id IS NULL ORDER BY id DESC LIMIT ?)",
          )
          .run(ANONYMOUS_REPORTS_KEPT);
      }
      return { id: Number(result.lastInsertRowid) };
    },
  },
];
