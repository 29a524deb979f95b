// A small XML element builder and its serialiser: one element per line,
// two-space indentation, LF line ends and a final LF.
import { type ChunkMode, flatText, TextChunks } from "./common";

export type XmlAttrValue = string | number | null | undefined;
export type XmlChild = XmlBuilderNode | string | null | undefined | false;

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

// Anything text content needs changed for: a character to escape or one to remove.
const HAS_TEXT_WORK = /[&<>\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;

/** Text content as written: the control characters XML cannot hold removed, then escaped. */
export function xmlText(text: string): string {
  return HAS_TEXT_WORK.test(text) ? escapeXmlText(stripXmlControlChars(text)) : text;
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

/**
 * Where a template takes a value: a character no escaping touches and no
 * constant holds, within Latin-1 so that the template's text (and every text
 * made from it) keeps one byte per character in the engines.
 */
export const XML_HOLE = "\u0080";

const PADS: string[] = [""];
/** The indentation of a line at `depth`. */
export function pad(depth: number): string {
  while (PADS.length <= depth) PADS.push(PADS[PADS.length - 1] + "  ");
  return PADS[depth];
}

const present = (c: XmlChild): c is XmlBuilderNode | string => c !== null && c !== undefined && c !== false;

// The indented start tag and the end tag of a text element, per name and depth.
const LEAF_TAGS: Array<Map<string, [string, string]>> = [];
function leafTags(name: string, depth: number): [string, string] {
  const byName = (LEAF_TAGS[depth] ??= new Map());
  let tags = byName.get(name);
  if (tags === undefined) {
    tags = [flatText(pad(depth) + "<" + name + ">"), flatText("</" + name + ">\n")];
    byName.set(name, tags);
  }
  return tags;
}

// The indented start tag line of an element without attributes ("<"), and the
// end tag line ("</"), per name and depth.
const TAG_LINES: Record<"<" | "</", Array<Map<string, string>>> = { "<": [], "</": [] };
function tagLine(open: "<" | "</", name: string, depth: number): string {
  const byName = (TAG_LINES[open][depth] ??= new Map());
  let line = byName.get(name);
  if (line === undefined) byName.set(name, (line = flatText(pad(depth) + open + name + ">\n")));
  return line;
}

type Attrs = ReadonlyArray<readonly [string, XmlAttrValue]>;

/** One attribute as written in a start tag (nothing for a missing value). */
export function xmlAttr(name: string, value: XmlAttrValue): string {
  if (value === null || value === undefined) return "";
  return " " + name + '="' + escapeXmlAttr(stripXmlControlChars(String(value))) + '"';
}

/** Attributes given as pairs, or as text already made by xmlAttr. */
function startTag(name: string, attrs: Attrs | string | undefined): string {
  if (typeof attrs === "string") return "<" + name + attrs;
  let tag = "<" + name;
  if (attrs) {
    for (const [k, v] of attrs) {
      if (v === null || v === undefined) continue;
      tag += " " + k + '="' + escapeXmlAttr(stripXmlControlChars(String(v))) + '"';
    }
  }
  return tag;
}

/**
 * The layout of serializeXml, written as the document is walked: the writer
 * opens the elements that have element children and writes the others whole,
 * every line goes into one list of parts, and the text is joined once.
 */
export class XmlOut {
  private readonly parts: TextChunks;
  private readonly names: string[] = [];

  private readonly templates = new Map<string, string[][]>();

  constructor(
    private readonly base = 0,
    private readonly blocks = new Map<string, string>(),
    mode: ChunkMode = "flat",
  ) {
    this.parts = new TextChunks(mode);
  }

  get depth(): number {
    return this.base + this.names.length;
  }

  /** Opens an element that has element children; `close` ends it. */
  start(name: string, attrs?: Attrs | string): this {
    this.parts.push(attrs === undefined ? tagLine("<", name, this.depth) : pad(this.depth) + startTag(name, attrs) + ">\n");
    this.names.push(name);
    return this;
  }

  close(): this {
    const name = this.names.pop()!;
    this.parts.push(tagLine("</", name, this.depth));
    return this;
  }

  /** Enters an element whose start tag went out in a template; `close` ends it. */
  enter(name: string): this {
    this.names.push(name);
    return this;
  }

  /** Ends the innermost element like `close`, but gives its end line to be written with other text. */
  leave(): string {
    const name = this.names.pop()!;
    return tagLine("</", name, this.depth);
  }

  /**
   * Lines written once per depth with holes for values: `build` writes them
   * with `XML_HOLE` where a value goes, and `fillTemplate` puts values (text made by
   * xmlText, or lines already in this layout) into the holes, so a repeated
   * shape costs one piece per value instead of a few per line.
   */
  template(key: string, build: (out: XmlOut) => void): string[] {
    let byDepth = this.templates.get(key);
    if (byDepth === undefined) this.templates.set(key, (byDepth = []));
    let parts = byDepth[this.depth];
    if (parts === undefined) {
      const sub = new XmlOut(this.depth, this.blocks);
      build(sub);
      byDepth[this.depth] = parts = sub.done().split(XML_HOLE);
    }
    return parts;
  }

  /** An element without children. */
  empty(name: string, attrs?: Attrs | string): this {
    this.parts.push(pad(this.depth) + startTag(name, attrs) + "/>\n");
    return this;
  }

  /** An element holding only text (the empty text gives a start and end tag pair). */
  leaf(name: string, text: string): this {
    const tags = leafTags(name, this.depth);
    this.parts.push(tags[0] + xmlText(text) + tags[1]);
    return this;
  }

  /** Lines already in this layout at the current depth. */
  raw(lines: string): this {
    if (lines) this.parts.push(lines);
    return this;
  }

  /** A built element, for the rare parts of a document. */
  node(n: XmlBuilderNode): this {
    writeNode(n, this.depth, this.parts);
    return this;
  }

  /** Lines that repeat through a document (rates, effect heads) are built once per key and depth. */
  repeat(key: string, build: (out: XmlOut) => void): this {
    this.parts.push(this.block(key, build));
    return this;
  }

  /** The lines `repeat` writes, as text. */
  block(key: string, build: (out: XmlOut) => void): string {
    const k = this.depth + "\u0000" + key;
    let lines = this.blocks.get(k);
    if (lines === undefined) {
      const sub = new XmlOut(this.depth, this.blocks);
      build(sub);
      lines = flatText(sub.done());
      this.blocks.set(k, lines);
    }
    return lines;
  }

  done(): string {
    return this.parts.text();
  }
}

/** A template's text with its holes filled. */
export function fillTemplate(parts: readonly string[], values: readonly string[]): string {
  let text = parts[0];
  for (let i = 0; i < values.length; i++) text += values[i] + parts[i + 1];
  return text;
}

function writeNode(node: XmlBuilderNode, depth: number, out: { push(line: string): void }): void {
  const indent = pad(depth);
  const tag = startTag(node.name, node.attrs);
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
    else writeNode(c, depth + 1, out);
  }
  out.push(indent + "</" + node.name + ">\n");
}

export function serializeXml(root: XmlBuilderNode, opts: { doctype?: string } = {}): string {
  const out = new TextChunks();
  out.push(xmlProlog(opts.doctype));
  writeNode(root, 0, out);
  return out.text();
}

/** The declaration and doctype lines that start a document. */
export function xmlProlog(doctype?: string): string {
  return '<?xml version="1.0" encoding="UTF-8"?>\n' + (doctype ? doctype + "\n" : "");
}
