import { describe, expect, it } from "vitest";
import { escapeXmlAttr, escapeXmlText, serializeXml, stripXmlControlChars, xmlElement } from "./xml";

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
