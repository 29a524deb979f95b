import { describe, expect, it } from "vitest";
import { clip, makeDoc, meta, videoInfo, writerInput } from "../testing/fixture";
import { XmlOut } from "../xml";
import { ClipFilters, LinkLines, MediaFiles } from "./clipItem";
import { XmemlPlan } from "./plan";

function setup() {
  const f = makeDoc({
    clips: [
      clip("v", "V1", "m", 0, 10, { linkedGroupId: "g", opacity: 0.5 }),
      clip("a", "A1", "m", 0, 10, { linkedGroupId: "g", gainDb: 20 }),
      clip("w", "V1", "m", 10, 10, { linkedGroupId: "alone" }),
      clip("b", "A1", "m", 10, 10, { gainDb: -6 }),
    ],
    metas: { m: meta("m.mov", videoInfo(), { path: "/m/m.mov", reel: "R1" }) },
  });
  const plan = new XmemlPlan(writerInput(f));
  const o = new XmlOut(0, new Map(), "pieces");
  const clipOf = (id: string) => plan.items.find((p) => p.clip.id === id)!.clip;
  return { f, plan, o, clipOf };
}

describe("MediaFiles", () => {
  it("defines a media's file the first time and refers to it after", () => {
    const { f, plan, o } = setup();
    const files = new MediaFiles(o, plan, f.doc.settings);
    expect(files.isWritten("m")).toBe(false);
    files.write("m", 1);
    files.write("m", 1);
    expect(files.isWritten("m")).toBe(true);
    const text = o.done();
    expect(text.match(/<file id="file-1">/g)).toHaveLength(1);
    expect(text).toContain("<pathurl>file://localhost/m/m.mov</pathurl>");
    expect(text).toContain("<name>R1</name>");
    expect(text.trimEnd().split("\n").at(-1)).toBe('<file id="file-1"/>');
  });
});

describe("LinkLines", () => {
  it("gives each member of a group of two or more the same links, and a clip alone in its group none", () => {
    const { plan, o, clipOf } = setup();
    const links = new LinkLines(o, plan.items);
    links.write(clipOf("v"));
    const once = o.done();
    const o2 = new XmlOut(0, new Map(), "pieces");
    const links2 = new LinkLines(o2, plan.items);
    links2.write(clipOf("a"));
    links2.write(clipOf("w"));
    expect(o2.done()).toBe(once);
    expect([...once.matchAll(/<linkclipref>(.*)<\/linkclipref>/g)].map((m) => m[1])).toEqual(["clipitem-1", "clipitem-3"]);
    expect(once.match(/<groupindex>/g)).toHaveLength(1);
  });
});

describe("ClipFilters", () => {
  const filtersOf = (id: string) => {
    const { f, plan, o, clipOf } = setup();
    new ClipFilters(o, f.doc.settings).write(clipOf(id), plan.meta("m"));
    return o.done();
  };
  it.each([
    ["a gain over +12 dB is clamped", "a", "<value>3.981072</value>"],
    ["a gain below unity", "b", "<value>0.501187</value>"],
    ["opacity in percent", "v", "<value>50</value>"],
  ])("%s", (_name, id, value) => {
    expect(filtersOf(id)).toContain(value);
  });
  it("writes nothing for a clip at unity, full opacity and no transform", () => {
    expect(filtersOf("w")).toBe("");
  });
});
