// Preferences that follow the signed-in account; each PUT stores exactly one.
import { HttpError, type Route } from "../http.ts";

export const PREFERENCE_KEYS = ["textModel", "timelineKeymap", "timelineKeyOverrides", "wrenlyLayouts"] as const;
const PREFERENCE_LIMIT = 1024 * 1024;

export const preferenceRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/model-preferences",
    auth: "required",
    handle({ env, principal }) {
      const rows = env.db.prepare("SELECT key, value FROM preferences WHERE account_id = ?").all(principal.accountId) as {
        key: string;
        value: string;
      }[];
      const out: Record<string, unknown> = {};
      for (const key of PREFERENCE_KEYS) {
        const row = rows.find((r) => r.key === key);
        if (row) out[key] = JSON.parse(row.value);
      }
      return out;
    },
  },
  {
    method: "PUT",
    path: "/api/model-preferences",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const keys = Object.keys(body);
      const key = keys[0] as (typeof PREFERENCE_KEYS)[number] | undefined;
      if (keys.length !== 1 || key === undefined || !PREFERENCE_KEYS.includes(key)) {
        throw new HttpError(400, `Send exactly one of ${PREFERENCE_KEYS.join(", ")}`);
      }
      const value = JSON.stringify(body[key] ?? null);
      if (value.length > PREFERENCE_LIMIT) throw new HttpError(413, "This preference is too large");
      env.db
        .prepare(
          "INSERT INTO preferences (account_id, key, value) VALUES (?, ?, ?) ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value",
        )
        .run(principal.accountId, key, value);
      return { [key]: body[key] ?? null };
    },
  },
];
