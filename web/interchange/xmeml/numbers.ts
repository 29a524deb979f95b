// Numbers of an FCP7 interchange XML document that hold something else. The
// importer reads such a value as missing and goes on with its default; each
// one is reported, named by the element that holds it and the item it
// belongs to, so a damaged file does not pass for a sound one.
import type { ExportWarnings } from "../warnings";
import type { XmlNode } from "../xmlnode";
import { numberOf } from "./readValues";

const NUMBERS = new Set([
  "in",
  "out",
  "start",
  "end",
  "duration",
  "width",
  "height",
  "samplerate",
  "timebase",
  "frame",
  "channelcount",
  "red",
  "green",
  "blue",
  "horiz",
  "vert",
]);
const FLAGS = new Set(["ntsc"]);
const OWNERS = new Set(["sequence", "clipitem", "transitionitem", "generatoritem", "file", "marker"]);

const shown = (t: string) => (t.length > 40 ? t.slice(0, 40) + "…" : t);

function ownerLabel(n: XmlNode, track: string | null): string {
  if (n.name === "file") return `file "${n.attr("id") ?? ""}"`;
  const name = n.child("name")?.allText().trim();
  if (name) return `${n.name} "${shown(name)}"`;
  return track ? `${n.name} on ${track}` : n.name;
}

/** Named one by one up to this many; the rest are counted in one more warning. */
const NAMED_AT_MOST = 20;

export function warnBadNumbers(root: XmlNode, w: ExportWarnings): void {
  const named = new Set<string>();
  let more = 0;
  // Each element with the item it belongs to, the elements between them, and its track.
  type At = { n: XmlNode; owner: string; path: string; track: string | null };
  const stack: At[] = [{ n: root, owner: ownerLabel(root, null), path: "", track: null }];
  while (stack.length) {
    const { n, owner, path, track } = stack.pop()!;
    const isNumber = NUMBERS.has(n.name);
    if ((isNumber || FLAGS.has(n.name)) && path) {
      const t = n.allText().trim();
      if (t && (isNumber ? numberOf(t) === undefined : !/^(TRUE|FALSE)$/i.test(t))) {
        const where = `${path} of ${owner}`;
        if (named.size >= NAMED_AT_MOST) {
          if (!named.has(where)) more++;
          continue;
        }
        named.add(where);
        w.add(
          "MALFORMED",
          isNumber
            ? `${where} holds "${shown(t)}", which is not a number — it was read as missing`
            : `${where} holds "${shown(t)}", which is neither TRUE nor FALSE — it was read as FALSE`,
          where,
        );
      }
      continue;
    }
    const tracks = new Map((n.name === "video" || n.name === "audio" ? n.childrenNamed("track") : []).map((c, k) => [c, k]));
    for (let i = n.children.length - 1; i >= 0; i--) {
      const c = n.children[i];
      const k = tracks.get(c);
      const t = k !== undefined ? `${n.name === "video" ? "V" : "A"}${k + 1}` : track;
      if (OWNERS.has(c.name)) stack.push({ n: c, owner: ownerLabel(c, t), path: "", track: t });
      else stack.push({ n: c, owner, path: `${path}<${c.name}>`, track: t });
    }
  }
  if (more > 0) w.add("MALFORMED", `${more} more value(s) that should be numbers or TRUE/FALSE hold something else`, "more bad numbers");
}
