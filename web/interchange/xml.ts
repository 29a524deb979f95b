// A small XML element builder and its serialiser: one element per line,
// two-space indentation, LF line ends and a final LF.

export type XmlAttrValue = string | number | null | undefined;
export type XmlChild = XmlBuilderNode | XmlFragment | string | null | undefined | false;

/** Already serialised lines (with their final LF), written as they are. */
export interface XmlFragment {
  fragment: string;
}

export interface XmlBuilderNode {
  name: string;
  attrs: ReadonlyArray<readonly [string, XmlAttrValue]>;
  children: XmlChild[];
}

const NO_ATTRS: ReadonlyArray<readonly [string, XmlAttrValue]> = Object.freeze([]);

export function xmlElement(
  name: string,
  attrs: Record<string, XmlAttrValue> | ReadonlyArray<readonly [string, XmlAttrValue]> = NO_ATTRS,
  children: XmlChild[] = [],
): XmlBuilderNode {
  const list = Array.isArray(attrs) ? attrs : Object.keys(attrs).length ? Object.entries(attrs) : NO_ATTRS;
  return { name, attrs: list as ReadonlyArray<readonly [string, XmlAttrValue]>, children };
}

// Characters XML 1.0 cannot hold at all; tab, LF and CR stay.
const CONTROL_CHARS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;
const HAS_CONTROL = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;
const HAS_TEXT_SPECIAL = /[&<>]/;
const HAS_ATTR_SPECIAL = /[&<>"']/;

export function stripXmlControlChars(text: string): string {
  return HAS_CONTROL.test(text) ? text.replace(CONTROL_CHARS, "") : text;
}

export function escapeXmlText(text: string | null | undefined): string {
  if (text == null) return "";
  if (!HAS_TEXT_SPECIAL.test(text)) return text;
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

export function escapeXmlAttr(text: string | null | undefined): string {
  if (text == null) return "";
  if (!HAS_ATTR_SPECIAL.test(text)) return text;
  return escapeXmlText(text).replace(/"/g, "&quot;").replace(/'/g, "&apos;");
}

const PADS: string[] = [""];
function pad(depth: number): string {
  while (PADS.length <= depth) PADS.push(PADS[PADS.length - 1] + "  ");
  return PADS[depth];
}

const present = (c: XmlChild): c is XmlBuilderNode | XmlFragment | string => c !== null && c !== undefined && c !== false;

// Lines are gathered in short runs joined into flat chunks, so a large
// document never holds millions of small strings at once.
class Out {
  private chunks: string[] = [];
  private run: string[] = [];
  push(line: string): void {
    this.run.push(line);
    if (this.run.length >= 2048) {
      this.chunks.push(this.run.join(""));
      this.run = [];
    }
  }
  text(): string {
    if (this.run.length) this.chunks.push(this.run.join(""));
    this.run = [];
    return this.chunks.join("");
  }
}

function writeNode(node: XmlBuilderNode, depth: number, out: Out): void {
  const indent = pad(depth);
  let tag = "<" + node.name;
  for (const [k, v] of node.attrs) {
    if (v === null || v === undefined) continue;
    tag += " " + k + '="' + escapeXmlAttr(stripXmlControlChars(String(v))) + '"';
  }
  let count = 0;
  let onlyText = true;
  for (const c of node.children) {
    if (!present(c)) continue;
    count++;
    if (typeof c !== "string") onlyText = false;
  }
  if (count === 0) {
    out.push(indent + tag + "/>\n");
    return;
  }
  if (onlyText) {
    let text = "";
    for (const c of node.children) if (present(c)) text += c as string;
    out.push(indent + tag + ">" + escapeXmlText(stripXmlControlChars(text)) + "</" + node.name + ">\n");
    return;
  }
  out.push(indent + tag + ">\n");
  for (const c of node.children) {
    if (!present(c)) continue;
    if (typeof c === "string") out.push(pad(depth + 1) + escapeXmlText(stripXmlControlChars(c)) + "\n");
    else if ("fragment" in c) out.push(c.fragment);
    else writeNode(c, depth + 1, out);
  }
  out.push(indent + "</" + node.name + ">\n");
}

/** One element's lines at a depth, to be placed as an XmlFragment: large
 * documents then never hold their whole element tree at once. */
export function serializeXmlFragment(node: XmlBuilderNode, depth: number): XmlFragment {
  const out = new Out();
  writeNode(node, depth, out);
  return { fragment: out.text() };
}

export function serializeXml(root: XmlBuilderNode, opts: { doctype?: string } = {}): string {
  const out = new Out();
  out.push('<?xml version="1.0" encoding="UTF-8"?>\n');
  if (opts.doctype) out.push(opts.doctype + "\n");
  writeNode(root, 0, out);
  return out.text();
}
