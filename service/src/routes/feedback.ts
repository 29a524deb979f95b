// Feedback from the editor's widget, standing in for the feedback service. The
// key (SPLICEWRIGHT_FEEDBACK_KEY, scripts/service takes the page build's) tells
// the maker's project; it is a secret: compared in constant time, never logged.
import { timingSafeEqual } from "node:crypto";
import { nowIso } from "../db.ts";
import { HttpError, type Route } from "../http.ts";

export const FEEDBACK_LIMIT = 12 * 1024 * 1024;
const KINDS = ["up", "down", "record"];

export function configuredFeedbackKey(env = process.env): string {
  return env.SPLICEWRIGHT_FEEDBACK_KEY ?? "";
}

function sameKey(given: unknown, key: string): boolean {
  if (typeof given !== "string") return false;
  const [a, b] = [Buffer.from(given), Buffer.from(key)];
  return a.length === b.length && timingSafeEqual(a, b);
}

export const feedbackRoutes: Route[] = [
  {
    method: "POST",
    path: "/api/feedback",
    auth: "none",
    async handle({ env, req, readBody }) {
      const key = configuredFeedbackKey();
      if (key === "") throw new HttpError(503, "Feedback is not set up on this service");
      if (!sameKey(req.headers["x-feedback-key"], key)) throw new HttpError(403, "Unknown feedback key");
      const raw = (await readBody(FEEDBACK_LIMIT)).toString("utf8");
      let body: Record<string, unknown>;
      try {
        body = JSON.parse(raw);
      } catch {
        throw new HttpError(400, "The feedback is not JSON");
      }
      if (typeof body !== "object" || body === null || !KINDS.includes(body.kind as string)) {
        throw new HttpError(400, `kind must be one of ${KINDS.join(", ")}`);
      }
      if (typeof body.message !== "string" || body.message.trim() === "") throw new HttpError(400, "message is required");
      if (
        body.screenshot !== undefined &&
        body.screenshot !== null &&
        !(typeof body.screenshot === "string" && body.screenshot.startsWith("data:image/"))
      ) {
        throw new HttpError(400, "screenshot must be an image data URL");
      }
      const result = env.db.prepare("INSERT INTO feedback (body, received_at) VALUES (?, ?)").run(raw, nowIso());
      env.log(`feedback ${body.kind}: ${JSON.stringify(body.message.slice(0, 200))}`);
      return { id: Number(result.lastInsertRowid) };
    },
  },
];
