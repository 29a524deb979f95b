import { describe, expect, it } from "vitest";
import {
  escapeXmlAttr,
  escapeXmlText,
  fillTemplate,
  serializeXml,
  stripXmlControlChars,
  xmlAttr,
  xmlElement,
  XML_HOLE,
  xmlProlog,
  XmlOut,
  xmlText,
} from "./xml";

describe("serializeXml", () => {
  it("writes declaration, doctype, indentation and one final LF", () => {
    const root = xmlElement("root", { a: 1, b: null, c: undefined, d: `"'&<\u0001x` }, [
      xmlElement("empty"),
      xmlElement("pair", {}, [""]),
      xmlElement("text", {}, ["a&b", "<c>"]),
      null,
      false,
      undefined,
      xmlElement("mixed", {}, ["line", xmlElement("inner", { z: "0" })]),
    ]);
    expect(serializeXml(root, { doctype: "<!DOCTYPE root>" })).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!DOCTYPE root>",
        '<root a="1" d="&quot;&apos;&amp;&lt;x">',
        "  <empty/>",
        "  <pair></pair>",
        "  <text>a&amp;b&lt;c&gt;</text>",
        "  <mixed>",
        "    line",
        '    <inner z="0"/>',
        "  </mixed>",
        "</root>",
        "",
      ].join("\n"),
    );
  });

  it("omits the doctype when none is given", () => {
    expect(serializeXml(xmlElement("a"))).toBe('<?xml version="1.0" encoding="UTF-8"?>\n<a/>\n');
  });

  it("escapes and strips", () => {
    expect(escapeXmlText(null)).toBe("");
    expect(escapeXmlText("a>b&lt;")).toBe("a&gt;b&amp;lt;");
    expect(escapeXmlAttr(`'"`)).toBe("&apos;&quot;");
    expect(stripXmlControlChars("a\u0000\u0008\t\n\r\u000b\u000c\u001f\ufffe\uffffb")).toBe("a\t\n\rb");
  });
});

describe("XmlOut", () => {
  it("writes what serializeXml writes for the same elements, repeated blocks at their own depth", () => {
    const rate = (o: XmlOut) => o.repeat("rate", (b) => b.start("rate").leaf("timebase", "24").close());
    const o = new XmlOut().raw(xmlProlog("<!DOCTYPE root>"));
    o.start("root", [
      ["a", 1],
      ["b", null],
      ["d", `"'&<\u0001x`],
    ])
      .empty("empty")
      .leaf("pair", "")
      .leaf("text", "a&b<c>");
    rate(o);
    o.start("deeper", xmlAttr("k", "v&") + xmlAttr("none", undefined));
    rate(o);
    o.node(xmlElement("mixed", {}, ["line", xmlElement("inner", { z: "0" })])).close();
    // A template filled twice writes what the elements write, whatever the values hold.
    const item = o.template("item", (b) =>
      b
        .start("item", [["id", XML_HOLE]])
        .leaf("v", XML_HOLE)
        .raw(XML_HOLE)
        .close(),
    );
    o.raw(fillTemplate(item, [escapeXmlAttr("1"), xmlText("a"), ""])).raw(
      fillTemplate(item, [escapeXmlAttr(`"2"`), xmlText("<\u0080\u0001>"), "    <raw/>\n"]),
    );
    // Long enough to pass several chunks.
    for (let i = 0; i < 3000; i++) o.leaf("n", String(i));
    o.close();
    const rateNode = () => xmlElement("rate", {}, [xmlElement("timebase", {}, ["24"])]);
    const expected = serializeXml(
      xmlElement("root", { a: 1, b: null, d: `"'&<\u0001x` }, [
        xmlElement("empty"),
        xmlElement("pair", {}, [""]),
        xmlElement("text", {}, ["a&b<c>"]),
        rateNode(),
        xmlElement("deeper", { k: "v&", none: undefined }, [
          rateNode(),
          xmlElement("mixed", {}, ["line", xmlElement("inner", { z: "0" })]),
        ]),
        xmlElement("item", { id: "1" }, [xmlElement("v", {}, ["a"])]),
        xmlElement("item", { id: `"2"` }, [xmlElement("v", {}, ["<\u0080\u0001>"]), xmlElement("raw")]),
        ...Array.from({ length: 3000 }, (_, i) => xmlElement("n", {}, [String(i)])),
      ]),
      { doctype: "<!DOCTYPE root>" },
    );
    expect(o.done()).toBe(expected);
  });
});
