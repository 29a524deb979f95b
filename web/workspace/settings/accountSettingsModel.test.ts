import { describe, expect, it } from "vitest";
import { connectHeading, kindBadgeClass, pastedCode, showProjectPicker } from "./accountSettingsModel";

describe("the account tab's model", () => {
  it.each([
    ["an account pairing and projects, nothing bound", { projectId: null }, null, 2, true],
    ["a pairing bound to a project", { projectId: "p1" }, null, 2, false],
    ["a page already on a project", null, "p1", 2, false],
    ["no projects to pick", null, null, 0, false],
    ["no pairing yet, projects listed", null, null, 1, true],
  ])("picks a production with %s: %s", (_name, active, current, count, shows) => {
    expect(showProjectPicker(active, current, count)).toBe(shows);
  });

  it("heads the sign-in as a first or a further connection", () => {
    expect(connectHeading(0)).toBe("Connect");
    expect(connectHeading(2)).toBe("Add a connection");
  });

  it.each([
    [' {"s":"https://x","c":"qr_1"}\n', '{"s":"https://x","c":"qr_1"}'],
    ["   ", null],
    ["", null],
  ])("takes the paste %j as %j", (text, code) => expect(pastedCode(text)).toBe(code));

  it("marks a signed-in pairing green", () => {
    expect(kindBadgeClass("Signed in")).toContain("text-green-300");
    expect(kindBadgeClass("Pairing")).toContain("text-gray-400");
  });
});
