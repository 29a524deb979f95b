// Error reports. A report without a token is taken (pop-out windows and the
// first moments of a page report without one); a wrong token is refused.
import { nowIso } from "../db.ts";
import { HttpError, type Route } from "../http.ts";

const REPORT_LIMIT = 256 * 1024;

export const reportErrorRoutes: Route[] = [
  {
    method: "POST",
    path: "/api/report-error",
    auth: "optional",
    async handle({ env, principal, readBody }) {
      const raw = (await readBody(REPORT_LIMIT)).toString("utf8");
      let report: Record<string, unknown>;
      try {
        report = JSON.parse(raw);
      } catch {
        throw new HttpError(400, "The report is not JSON");
      }
      if (typeof report !== "object" || report === null || typeof report.operation !== "string" || typeof report.message !== "string") {
        throw new HttpError(400, "A report needs an operation and a message");
      }
      const result = env.db
        .prepare("INSERT INTO error_reports (account_id, operation, body, received_at) VALUES (?, ?, ?, ?)")
        .run(principal?.accountId ?? null, report.operation, raw, nowIso());
      return { id: Number(result.lastInsertRowid) };
    },
  },
];
