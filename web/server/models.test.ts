import { afterEach, describe, expect, it } from "vitest";
import { setApiFetch } from "./apiFetch";
import { clearModelsCache, loadModels } from "./models";

const models = [{ id: "m1", name: "Fast", category: "text" }];
function service(answers: (() => Promise<Response> | Response)[]) {
  const asked: string[] = [];
  setApiFetch(async (input) => {
    asked.push(String(input));
    return answers.shift()!();
  });
  return asked;
}
const ok = (data: unknown) => () => new Response(JSON.stringify({ data }));

afterEach(() => clearModelsCache());

describe("loadModels", () => {
  it("shares one request between callers and then answers from the cache", async () => {
    const asked = service([ok(models)]);
    const [a, b] = await Promise.all([loadModels(), loadModels()]);
    expect(a).toEqual(models);
    expect(b).toBe(a);
    expect(await loadModels()).toBe(a);
    expect(asked).toEqual(["/api/image-models"]);
  });

  it("caches an empty list for data that is not a list", async () => {
    const asked = service([ok({ nope: 1 })]);
    expect(await loadModels()).toEqual([]);
    expect(await loadModels()).toEqual([]);
    expect(asked).toHaveLength(1);
  });

  it("fails with the status, caches nothing and asks again next time", async () => {
    const asked = service([() => new Response("{}", { status: 503 }), () => Promise.reject(new Error("offline")), ok(models)]);
    await expect(loadModels()).rejects.toThrow("image-models 503");
    await expect(loadModels()).rejects.toThrow("offline");
    expect(await loadModels()).toEqual(models);
    expect(asked).toHaveLength(3);
  });

  it("after clearModelsCache asks again, and a list asked for before never serves the new connection", async () => {
    let release!: (r: Response) => void;
    const old = [{ id: "old", name: "Old", category: "text" }];
    const asked = service([() => new Promise<Response>((r) => (release = r)), ok(models), ok(models)]);
    const early = loadModels();
    clearModelsCache();
    const fresh = loadModels();
    expect(await fresh).toEqual(models);
    // The old connection's answer arrives last.
    release(new Response(JSON.stringify({ data: old })));
    expect(await early).toEqual(old);
    expect(await loadModels()).toEqual(models);
    expect(asked).toHaveLength(2);
  });
});
