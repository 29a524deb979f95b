import { describe, expect, it } from "vitest";
import { XmlNode, decodeXmlEntities, parseXmlDocument } from "./xmlnode";

describe("XmlNode.parse", () => {
  it("reads elements, attributes, text, CDATA and skips the rest", () => {
    const root = XmlNode.parse(
      `<?xml version="1.0"?>\n<!DOCTYPE x>\n<!-- c --><a k="1&amp;2" j='q' k2=""><b>t&lt;<![CDATA[<raw&amp;>]]></b><c/><d><b>deep</b></d>tail</a><z/>`,
    )!;
    expect(root.name).toBe("a");
    expect(root.attr("k")).toBe("1&2");
    expect(root.attr("j")).toBe("q");
    expect(root.attr("k2")).toBe("");
    expect(root.children.map((c) => c.name)).toEqual(["b", "c", "d"]);
    expect(root.first("b")!.directText).toBe("t<<raw&amp;>");
    expect(root.descendants("b").map((b) => b.allText())).toEqual(["t<<raw&amp;>", "deep"]);
    expect(root.directText).toBe("tail");
    expect(root.allText()).toBe("tailt<<raw&amp;>deep");
    expect(root.childrenNamed("b")).toHaveLength(1);
  });

  it("prefers direct children in first()", () => {
    const root = XmlNode.parse("<r><x><n>deep</n></x><n>direct</n></r>")!;
    expect(root.first("n")!.directText).toBe("direct");
    expect(root.first("missing")).toBeNull();
  });

  it("tolerates mismatched end tags; a later duplicate attribute wins", () => {
    const root = XmlNode.parse(`<a x="1" x="2"><b></c><d/></a>`)!;
    expect(root.attr("x")).toBe("2");
    expect(root.children[0].children.map((c) => c.name)).toEqual([]);
    expect(root.children.map((c) => c.name)).toEqual(["b", "d"]);
  });

  it("walks documents nested deeper than the call stack", () => {
    const depth = 200_000;
    const root = XmlNode.parse("<a>".repeat(depth) + "<b>x</b>" + "</a>".repeat(depth))!;
    expect(root.first("b")!.directText).toBe("x");
    expect(root.descendants("b")).toHaveLength(1);
    expect(root.countDescendants("a")).toBe(depth - 1);
    expect(root.firstDescendant("b")!.allText()).toBe("x");
    expect(root.allText()).toBe("x");
  });

  it.each([
    ["<a><!-- open", "comment"],
    ["<a><![CDATA[x", "cdata"],
    ["<a><?pi", "pi"],
    ["<!DOCTYPE x", "declaration"],
    ["<a><b", "tag"],
    ["just text", "no element"],
    ["", "empty"],
  ])("refuses %j (%s)", (text) => {
    expect(XmlNode.parse(text)).toBeNull();
  });
});

describe("parseXmlDocument", () => {
  it.each([
    ["<r><a>1</a><b>2</b></r>", null],
    ["<r><a>1<b>2</b></r>", null],
    ["<r><a>1</A><b>2</b></r>", null],
    ["<r><a>1</a><b>2", "b"],
    ["<r><a>1</a></x>", "a"],
    ["<r/>", null],
    ["<r><a/>", "a"],
    ["<r></r><s>", null],
  ])("tells whether %j ends inside its root", (text, cutOffAfter) => {
    expect(parseXmlDocument(text)!.cutOffAfter).toBe(cutOffAfter);
  });

  it("matches end tags to their elements in one pass, however many stay open", () => {
    const n = 200_000;
    const doc = parseXmlDocument("<r>" + "<a>".repeat(n) + "</b>".repeat(n) + "</r>")!;
    expect(doc.cutOffAfter).toBeNull();
    expect(parseXmlDocument("<r>" + "<a>".repeat(n) + "</b>".repeat(n))!.cutOffAfter).toBe("a");
  });
});

describe("decodeXmlEntities", () => {
  it.each([
    ["&amp;&lt;&gt;&quot;&apos;", `&<>"'`],
    ["&#65;&#x42;&#x1F600;", "AB😀"],
    ["&#X42;", "&#X42;"],
    ["&#x110000;", "&#x110000;"],
    ["&nbsp;&copy", "&nbsp;&copy"],
    ["&amp;lt;", "&lt;"],
  ])("%j", (input, out) => {
    expect(decodeXmlEntities(input)).toBe(out);
  });
});
