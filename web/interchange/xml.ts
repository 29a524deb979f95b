// A small XML element builder and its serialiser: one element per line,
// two-space indentation, LF line ends and a final LF.

export type XmlAttrValue = string | number | null | undefined;
export type XmlChild = XmlBuilderNode | string | null | undefined | false;

export interface XmlBuilderNode {
  name: string;
  attrs: Array<[string, XmlAttrValue]>;
  children: XmlChild[];
}

export function xmlElement(
  name: string,
  attrs: Record<string, XmlAttrValue> | Array<[string, XmlAttrValue]> = {},
  children: XmlChild[] = [],
): XmlBuilderNode {
  return { name, attrs: Array.isArray(attrs) ? attrs : Object.entries(attrs), children };
}

// Characters XML 1.0 cannot hold at all; tab, LF and CR stay.
const CONTROL_CHARS = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;

export function stripXmlControlChars(text: string): string {
  return text.replace(CONTROL_CHARS, "");
}

export function escapeXmlText(text: string | null | undefined): string {
  if (text == null) return "";
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

export function escapeXmlAttr(text: string | null | undefined): string {
  return escapeXmlText(text).replace(/"/g, "&quot;").replace(/'/g, "&apos;");
}

function startTag(node: XmlBuilderNode): string {
  let s = "<" + node.name;
  for (const [k, v] of node.attrs) {
    if (v === null || v === undefined) continue;
    s += ` ${k}="${escapeXmlAttr(stripXmlControlChars(String(v)))}"`;
  }
  return s;
}

function writeNode(node: XmlBuilderNode, depth: number, out: string[]): void {
  const pad = "  ".repeat(depth);
  const kids = node.children.filter((c): c is XmlBuilderNode | string => c !== null && c !== undefined && c !== false);
  const tag = startTag(node);
  if (kids.length === 0) {
    out.push(`${pad}${tag}/>`);
    return;
  }
  if (kids.every((c) => typeof c === "string")) {
    const text = escapeXmlText(stripXmlControlChars((kids as string[]).join("")));
    out.push(`${pad}${tag}>${text}</${node.name}>`);
    return;
  }
  out.push(`${pad}${tag}>`);
  for (const c of kids) {
    if (typeof c === "string") out.push(`${pad}  ${escapeXmlText(stripXmlControlChars(c))}`);
    else writeNode(c, depth + 1, out);
  }
  out.push(`${pad}</${node.name}>`);
}

export function serializeXml(root: XmlBuilderNode, opts: { doctype?: string } = {}): string {
  const out: string[] = ['<?xml version="1.0" encoding="UTF-8"?>'];
  if (opts.doctype) out.push(opts.doctype);
  writeNode(root, 0, out);
  return out.join("\n") + "\n";
}
