// A forgiving single-pass XML reader for the importer: no DOM, so it runs in
// the page and in Node alike. Mismatched end tags are tolerated; anything
// left unterminated makes the text unreadable. Apart from the tree (where an
// end tag closes the innermost element, whatever its name), end tags are
// matched by name, to tell a text that stops while its root is still open —
// cut off in transit — from one that only misses an inner end tag.

const NO_ATTRIBUTES: Record<string, string> = Object.freeze(Object.create(null));
const NO_CHILDREN: XmlNode[] = Object.freeze([]) as unknown as XmlNode[];

export class XmlNode {
  /** Shared and empty until the element's first attribute. */
  attributes: Record<string, string> = NO_ATTRIBUTES;
  /** Shared and empty until the first child: most elements hold only text. */
  children: XmlNode[] = NO_CHILDREN;
  directText = "";

  constructor(readonly name: string) {}

  attr(name: string): string | undefined {
    return Object.prototype.hasOwnProperty.call(this.attributes, name) ? this.attributes[name] : undefined;
  }

  /** The first direct child with that name, without looking deeper. */
  child(name: string): XmlNode | null {
    for (const c of this.children) if (c.name === name) return c;
    return null;
  }

  // The walks below keep their own stack: a hostile file may nest elements
  // far deeper than the call stack reaches.

  /** How many elements below carry that name (descendants without the list). */
  countDescendants(name: string): number {
    let n = 0;
    preorder(this, (d) => {
      if (d.name === name) n++;
    });
    return n;
  }

  firstDescendant(name: string): XmlNode | null {
    let found: XmlNode | null = null;
    preorder(this, (d) => d.name === name && (found = d) !== null);
    return found;
  }

  childrenNamed(name: string): XmlNode[] {
    return this.children.filter((c) => c.name === name);
  }

  /** A direct child wins over deeper elements; then each child is asked in turn. */
  first(name: string): XmlNode | null {
    const stack: XmlNode[] = [this];
    while (stack.length) {
      const n = stack.pop()!;
      for (const c of n.children) if (c.name === name) return c;
      for (let i = n.children.length - 1; i >= 0; i--) stack.push(n.children[i]);
    }
    return null;
  }

  /** Every element below with that name, an element before the elements inside it. */
  descendants(name: string): XmlNode[] {
    const out: XmlNode[] = [];
    preorder(this, (d) => {
      if (d.name === name) out.push(d);
    });
    return out;
  }

  allText(): string {
    if (this.children.length === 0) return this.directText;
    let s = this.directText;
    preorder(this, (d) => {
      s += d.directText;
    });
    return s;
  }

  static parse(text: string): XmlNode | null {
    return parseXml(text)?.root ?? null;
  }
}

export interface XmlDocument {
  root: XmlNode;
  /** When the text ends before the root's end tag: the name of the last element begun. */
  cutOffAfter: string | null;
}

/** The root and whether the text ends while the root is still open; null when unreadable. */
export function parseXmlDocument(text: string): XmlDocument | null {
  return parseXml(text);
}

const NAMED: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

export function decodeXmlEntities(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(/&(#x[0-9A-Fa-f]+|#[0-9]+|[A-Za-z]+);/g, (whole, body: string) => {
    if (body[0] === "#") {
      const cp = body[1] === "x" ? parseInt(body.slice(2), 16) : parseInt(body.slice(1), 10);
      return cp <= 0x10ffff ? String.fromCodePoint(cp) : whole;
    }
    return NAMED[body] ?? whole;
  });
}

/** Visits the elements below a node in document order (the node itself
 * excluded) until the visitor answers true. */
function preorder(node: XmlNode, visit: (n: XmlNode) => boolean | void): void {
  const stack: XmlNode[] = [];
  for (let i = node.children.length - 1; i >= 0; i--) stack.push(node.children[i]);
  while (stack.length) {
    const n = stack.pop()!;
    if (visit(n)) return;
    for (let i = n.children.length - 1; i >= 0; i--) stack.push(n.children[i]);
  }
}

const ATTR = /([^\s=/>]+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;

// Element names and the white space between tags repeat throughout a file:
// one shared string for each keeps a large document's tree small.
const SPACE_RUN = /^\s*$/;

function parseXml(text: string): XmlDocument | null {
  let root: XmlNode | null = null;
  const stack: XmlNode[] = [];
  // The names of the elements open by name, the root's first while it is
  // open, and where each name stands in that list: an end tag finds its
  // element without a scan, and each element leaves the list once.
  const open: string[] = [];
  const openAt = new Map<string, number[]>();
  let rootOpen = false;
  let last: string | null = null;
  const shared = new Map<string, string>();
  const share = (s: string): string => {
    const known = shared.get(s);
    if (known !== undefined) return known;
    shared.set(s, s);
    return s;
  };
  let i = 0;
  const n = text.length;
  while (i < n) {
    const lt = text.indexOf("<", i);
    const textEnd = lt < 0 ? n : lt;
    if (textEnd > i && stack.length) {
      const run = text.slice(i, textEnd);
      stack[stack.length - 1].directText += textEnd - i <= 64 && SPACE_RUN.test(run) ? share(run) : decodeXmlEntities(run);
    }
    if (lt < 0) break;
    if (text.startsWith("<!--", lt)) {
      const e = text.indexOf("-->", lt + 4);
      if (e < 0) return null;
      i = e + 3;
    } else if (text.startsWith("<![CDATA[", lt)) {
      const e = text.indexOf("]]>", lt + 9);
      if (e < 0) return null;
      if (stack.length) stack[stack.length - 1].directText += text.slice(lt + 9, e);
      i = e + 3;
    } else if (text.startsWith("<?", lt)) {
      const e = text.indexOf("?>", lt + 2);
      if (e < 0) return null;
      i = e + 2;
    } else if (text.startsWith("<!", lt) || text.startsWith("</", lt)) {
      const e = text.indexOf(">", lt + 2);
      if (e < 0) return null;
      if (text[lt + 1] === "/") {
        stack.pop();
        if (rootOpen) {
          let a = lt + 2;
          let b = e;
          while (a < b && text.charCodeAt(a) <= 32) a++;
          while (b > a && text.charCodeAt(b - 1) <= 32) b--;
          const at = openAt.get(text.slice(a, b));
          if (at !== undefined && at.length > 0) {
            const k = at[at.length - 1];
            while (open.length > k) openAt.get(open.pop()!)!.pop();
            if (k === 0) rootOpen = false;
          }
        }
      }
      i = e + 1;
    } else {
      const e = text.indexOf(">", lt + 1);
      if (e < 0) return null;
      const selfClosing = text.charCodeAt(e - 1) === 47; // "/"
      let nameEnd = lt + 1;
      while (nameEnd < e) {
        const ch = text.charCodeAt(nameEnd);
        if (ch === 47 || ch === 32 || ch === 9 || ch === 10 || ch === 13 || ch === 12) break;
        nameEnd++;
      }
      i = e + 1;
      if (nameEnd === lt + 1) continue;
      const node = new XmlNode(share(text.slice(lt + 1, nameEnd)));
      last = node.name;
      const rest = nameEnd < e ? text.slice(nameEnd, e) : "";
      if (rest.includes("=")) {
        ATTR.lastIndex = 0;
        for (let m = ATTR.exec(rest); m; m = ATTR.exec(rest)) {
          if (node.attributes === NO_ATTRIBUTES) node.attributes = Object.create(null);
          node.attributes[m[1]] = decodeXmlEntities(m[2] ?? m[3] ?? "");
        }
      }
      if (stack.length) {
        const parent = stack[stack.length - 1];
        if (parent.children === NO_CHILDREN) parent.children = [];
        parent.children.push(node);
      } else if (!root) {
        root = node;
        rootOpen = !selfClosing;
      }
      if (!selfClosing) {
        stack.push(node);
        if (rootOpen) {
          let at = openAt.get(node.name);
          if (at === undefined) openAt.set(node.name, (at = []));
          at.push(open.length);
          open.push(node.name);
        }
      }
    }
  }
  return root ? { root, cutOffAfter: rootOpen ? last : null } : null;
}
