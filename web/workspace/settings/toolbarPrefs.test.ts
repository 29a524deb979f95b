import { beforeEach, describe, expect, it, vi } from "vitest";

const reported = vi.hoisted(() => [] as unknown[][]);
vi.mock("../../telemetry/reportError", () => ({ reportError: (...args: unknown[]) => void reported.push(args) }));

const { parseToolbarPrefs, saveToolbarPrefs, toggleToolbarItem } = await import("./toolbarPrefs");

beforeEach(() => {
  reported.length = 0;
});

describe("toolbar preferences", () => {
  const defaults = { showIcons: true, showLabels: true, showKeys: true, hidden: [] };

  it.each([
    ["nothing stored", null, defaults],
    [
      "all flags off, a known and an unknown id",
      '{"showIcons":false,"showLabels":false,"showKeys":false,"hidden":["export","rocket"]}',
      { showIcons: true, showLabels: false, showKeys: false, hidden: ["export"] },
    ],
    ["the older labels form", '{"labelMode":"labels","hidden":[]}', { showIcons: true, showLabels: true, showKeys: false, hidden: [] }],
    [
      "the older icons form",
      '{"labelMode":"icons","hidden":["snap"]}',
      { showIcons: true, showLabels: false, showKeys: false, hidden: ["snap"] },
    ],
    ["the older labels+keys form", '{"labelMode":"labels+keys","hidden":[]}', defaults],
    ["a flag that is not a boolean", '{"showIcons":1,"showLabels":true,"showKeys":true,"hidden":[]}', defaults],
    ["an array", "[]", defaults],
  ])("%s", (_name, text, prefs) => {
    expect(parseToolbarPrefs(text)).toEqual(prefs);
    expect(reported).toEqual([]);
  });

  it("text that is not JSON is reported and gives fresh defaults", () => {
    const a = parseToolbarPrefs("{oops");
    a.hidden.push("x");
    expect(parseToolbarPrefs("{oops")).toEqual(defaults);
    expect(reported.map((r) => r[1])).toEqual([
      { operation: "toolbar-prefs.parseToolbarPrefs" },
      { operation: "toolbar-prefs.parseToolbarPrefs" },
    ]);
  });

  it("toggling flips one item; saving keeps a label and writes compact JSON", () => {
    const hidden = toggleToolbarItem(toggleToolbarItem({ ...defaults }, "snap"), "export");
    expect(toggleToolbarItem(hidden, "snap").hidden).toEqual(["export"]);
    const writes: [string, string][] = [];
    const saved = saveToolbarPrefs({ showIcons: false, showLabels: false, showKeys: false, hidden: ["snap"] }, (k, t) =>
      writes.push([k, t]),
    );
    expect(saved.showIcons).toBe(true);
    expect(writes).toEqual([["tolvo-wrenly-toolbar", '{"showIcons":true,"showLabels":false,"showKeys":false,"hidden":["snap"]}']]);
  });
});
