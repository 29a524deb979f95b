import { describe, expect, it, vi } from "vitest";
import type { FetchFunction } from "./apiFetch";
import { createApiRequest, type ApiRequestOptions } from "./apiRequest";

function setup(answer: () => Promise<Response>) {
  const toast = vi.fn();
  const reportError = vi.fn();
  const fetch = vi.fn<FetchFunction>(() => answer());
  const apiRequest = createApiRequest({ fetch, toast, reportError });
  return { apiRequest, toast, reportError, fetch };
}

const json = (status: number, body: unknown) => async () => new Response(JSON.stringify(body), { status });
const text = (status: number, body: string) => async () => new Response(body, { status });
const down = async () => Promise.reject(new Error("could not connect"));

const base: ApiRequestOptions = { url: "/api/sequence", method: "PUT", operation: "sequence:rename" };

describe("apiRequest", () => {
  it("sends a JSON body with its Content-Type and resolves the answer's data", async () => {
    const saving: boolean[] = [];
    const { apiRequest, fetch, toast } = setup(json(200, { data: { docRevision: 4 } }));
    const data = await apiRequest({ ...base, body: { id: "s", baseRevision: 3, name: "B" }, setSaving: (s) => saving.push(s) });
    expect(data).toEqual({ docRevision: 4 });
    expect(fetch).toHaveBeenCalledWith("/api/sequence", {
      method: "PUT",
      headers: { "Content-Type": "application/json" },
      body: '{"id":"s","baseRevision":3,"name":"B"}',
    });
    expect(saving).toEqual([true, false]);
    expect(toast).not.toHaveBeenCalled();
  });

  it("sends neither header nor body without a body, and answers undefined for a missing data member", async () => {
    const { apiRequest, fetch } = setup(json(200, { ok: true }));
    expect(await apiRequest({ ...base, method: "GET", body: null })).toBeUndefined();
    expect(fetch).toHaveBeenCalledWith("/api/sequence", { method: "GET" });
  });

  it.each<[string, () => Promise<Response>, string | undefined, string, string[]]>([
    ["the service's error text", json(409, { error: "Someone else saved first" }), "Could not rename", "Someone else saved first", []],
    ["an empty error text as no text", json(400, { error: "" }), "Could not rename", "Could not rename", []],
    ["a non-text error", json(400, { error: { code: 1 } }), "", "Request failed (400)", []],
    [
      "a body that is not JSON, with errorMessage",
      text(500, "<html>"),
      "Could not rename",
      "Could not rename",
      ["sequence:rename:parse-error-response"],
    ],
    [
      "a body that is not JSON, without errorMessage",
      text(500, "<html>"),
      "",
      "Request failed (500)",
      ["sequence:rename:parse-error-response"],
    ],
    ["no answer, without errorMessage", down, "", "Request failed", ["sequence:rename"]],
    ["no answer, with errorMessage", down, "Could not rename", "Could not rename", ["sequence:rename"]],
    ["a 2xx body that is not JSON", text(200, "nope"), undefined, "Request failed", ["sequence:rename"]],
  ])("on %s shows %j and reports %j", async (_name, answer, errorMessage, expected, reports) => {
    for (const silent of [false, true]) {
      const saving: boolean[] = [];
      const { apiRequest, toast, reportError } = setup(answer);
      const result = await apiRequest({ ...base, errorMessage, silent, setSaving: (s) => saving.push(s) });
      expect(result).toBeNull();
      expect(toast.mock.calls).toEqual(silent ? [] : [[expected, "error"]]);
      expect(reportError.mock.calls.map((c) => c[1].operation)).toEqual(reports);
      expect(saving).toEqual([true, false]);
    }
  });
});
