import { describe, expect, it } from "vitest";
import { parseKeyOverrides } from "../commands/overrides";
import { accountKeyChanges } from "./workspaceKeys";

describe("what the account's preferences change of the keys", () => {
  it.each([
    ["another personality", { timelineKeymap: "avid" }, "premiere", { profile: "avid" }],
    ["the current personality", { timelineKeymap: "premiere" }, "premiere", {}],
    ["a personality that is no text", { timelineKeymap: 3 }, "premiere", {}],
    ["nothing about keys", { wrenlyLayouts: [] }, "premiere", {}],
  ])("%s", (_name, data, current, changes) => {
    expect(accountKeyChanges(data as Record<string, unknown>, current)).toEqual(changes);
  });

  it("takes the overrides whenever the account names them, read as this machine reads its own", () => {
    const given = { "timeline:blade": ["b"] };
    expect(accountKeyChanges({ timelineKeyOverrides: given }, "premiere")).toEqual({ overrides: parseKeyOverrides(given) });
    expect(accountKeyChanges({ timelineKeyOverrides: null }, "premiere")).toEqual({ overrides: parseKeyOverrides(null) });
  });
});
