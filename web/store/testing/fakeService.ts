// A scripted stand-in for the service behind apiFetch: each route answers
// from a handler; a handler may hold its answer until the test releases it.
import { onTestFinished } from "vitest";
import { setApiFetch, type FetchFunction } from "../../server/apiFetch";

export interface ServiceRequest {
  method: string;
  path: string;
  body: unknown;
}

type Answer = { status?: number; body?: unknown } | "network-error";
type Handler = (req: ServiceRequest) => Answer | Promise<Answer>;

let restoreTo: FetchFunction | null = null;

export function fakeService() {
  const routes = new Map<string, Handler>();
  const requests: ServiceRequest[] = [];
  const previous = setApiFetch(async (input, init) => {
    const url = String(input);
    const method = (init?.method ?? "GET").toUpperCase();
    const path = url.split("?")[0];
    const body = typeof init?.body === "string" ? JSON.parse(init.body) : undefined;
    const req = { method, path: url, body };
    requests.push(req);
    const handler = routes.get(`${method} ${path}`);
    const answer: Answer = handler ? await handler(req) : { status: 404, body: { error: "no route" } };
    if (answer === "network-error") throw new TypeError("Load failed");
    return new Response(JSON.stringify(answer.body ?? null), {
      status: answer.status ?? 200,
      headers: { "Content-Type": "application/json" },
    });
  });
  // The next test, in this file or another sharing the module graph, gets
  // the fetch there was before this test's first fake.
  if (restoreTo === null) {
    restoreTo = previous;
    onTestFinished(() => {
      setApiFetch(restoreTo!);
      restoreTo = null;
    });
  }
  return {
    requests,
    on(route: string, handler: Handler) {
      routes.set(route, handler);
    },
    sent(route: string): ServiceRequest[] {
      const [method, path] = route.split(" ");
      return requests.filter((r) => r.method === method && r.path.split("?")[0] === path);
    },
  };
}

/** A promise with its resolve function outside. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
