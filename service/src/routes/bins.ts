// Routes of a project's bin (/api/wrenly-bin).
import { visibleProject } from "../access.ts";
import { HttpError, queryText, text, type Route } from "../http.ts";

export const binRoutes: Route[] = [
  {
    method: "GET",
    path: "/api/wrenly-bin",
    auth: "required",
    handle({ env, principal, url }) {
      const project = visibleProject(env.db, principal, queryText(url, "projectId"));
      const row = env.db.prepare("SELECT state FROM bins WHERE project_id = ?").get(project.id) as { state: string } | undefined;
      return { state: row ? JSON.parse(row.state) : null };
    },
  },
  {
    method: "PUT",
    path: "/api/wrenly-bin",
    auth: "required",
    async handle({ env, principal, readJson }) {
      const body = await readJson();
      const project = visibleProject(env.db, principal, text(body, "projectId"));
      if (body.state === undefined) throw new HttpError(400, "state is required");
      env.db
        .prepare("INSERT INTO bins (project_id, state) VALUES (?, ?) ON CONFLICT (project_id) DO UPDATE SET state = excluded.state")
        .run(project.id, JSON.stringify(body.state));
      return { saved: true };
    },
  },
];
