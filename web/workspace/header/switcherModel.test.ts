import { describe, expect, it } from "vitest";
import { checkpointsOf, isNewName } from "./switcherModel";

describe("the sequence menu's model", () => {
  const one = { id: "r1", revision: 3, createdAt: "2026-01-01T00:00:00Z" };
  it.each([
    ["the service's list", { data: [one] }, [one]],
    ["an empty list", { data: [] }, []],
    ["an answer without a list", { data: { id: "r1" } }, []],
    ["an answer of nothing", null, []],
    ["a bare list, not the service's shape", [one], []],
  ])("reads checkpoints from %s", (_name, body, list) => {
    expect(checkpointsOf(body)).toEqual(list);
  });

  it.each([
    ["Cut 2", "Cut 1", true],
    ["Cut 1", "Cut 1", false],
    ["   ", "Cut 1", false],
    [" Cut 1", "Cut 1", true],
  ])("renames %j over %j: %s", (text, current, renames) => {
    expect(isNewName(text, current)).toBe(renames);
  });
});
