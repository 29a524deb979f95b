// Items as XML. Most clips of a long sequence differ only in a few numbers,
// so the text around them is made once and reused: a clip's start tag up to
// its offset per media and place, its tail per media, muted flag and role,
// and the rest of a clip holding one volume or blend per place and value.
//
//   <asset-clip ref="r2" lane="1" offset="  ...  " name="  ...  " start="  ...  " duration="  ...  " srcEnable="video"/>
//   |-------- head (media, place) -----|          |                 |-- media time --|             |------ tail ------|
//
// Cases: an item first written at another depth than its place's gets its
// own text; a clip with children, connected items, markers or a grade is
// written element by element.
import type { Clip, Rational, SequenceSettings, Track } from "../../model";
import { toFcpxmlTransform } from "../transformModels";
import { pad, xmlAttr, xmlElement as el, XmlOut, type XmlAttrValue, type XmlBuilderNode } from "../xml";
import { anchorTime, CLIP, isItem, TRANSITION, type Item, type MediaRec, type Place } from "./items";
import { COLOR_ADJUSTMENTS, type FcpxmlResources } from "./resources";
import { attrValue, fcpxmlTimeAt, n6 } from "./text";

const NAME = '" name="';

export class ItemWriter {
  private readonly seqTime: (frames: number) => string;
  private readonly clipOffsetTime: (frames: number) => string;

  constructor(
    private readonly settings: SequenceSettings,
    private readonly seqRate: Rational,
    private readonly resources: FcpxmlResources,
    /** Whether clips name their media's format (the "resolve" target). */
    private readonly clipFormats: boolean,
  ) {
    this.seqTime = fcpxmlTimeAt(seqRate);
    this.clipOffsetTime = fcpxmlTimeAt(seqRate, NAME);
  }

  /** Writes a storyline item with everything connected to it. */
  write(o: XmlOut, item: Item): void {
    if (item.kind === CLIP) return this.clip(o, item);
    const offset = item.anchor ? anchorTime(item.anchor, item.tlStart, this.seqRate) : this.seqTime(item.tlStart - item.from);
    if (item.kind === TRANSITION) {
      const e = item.effect!;
      const depth = o.depth;
      const place = item.place;
      if (place.depth < 0) place.depth = depth;
      const tag =
        pad(depth) + "<transition" + xmlAttr("name", e.name) + ' offset="' + offset + '" duration="' + this.seqTime(item.frames) + '">\n';
      let end = place.depth === depth ? place.transitionEnds.get(item.effectId) : undefined;
      if (end === undefined) {
        end = linesAt(depth, (sub) =>
          sub
            .enter("transition")
            .empty(e.filter, [
              ["ref", item.effectId],
              ["name", e.name],
            ])
            .close(),
        );
        if (place.depth === depth) place.transitionEnds.set(item.effectId, end);
      }
      o.raw(tag + end);
      return;
    }
    const attrs = ' name="Gap" offset="' + offset + '" start="3600s"' + xmlAttr("duration", this.seqTime(item.tlEnd - item.tlStart));
    if (!item.conn && !item.marks) {
      o.empty("gap", attrs);
      return;
    }
    o.start("gap", attrs);
    this.inside(o, item);
    o.close();
  }

  private clip(o: XmlOut, item: Item): void {
    const depth = o.depth;
    const place = item.place;
    if (place.depth < 0) place.depth = depth;
    const clip = item.clip!;
    const tag = this.clipTag(item, depth);
    if (!item.conn && !item.marks && !clip.color && !item.transform && place.depth === depth) {
      o.raw(tag + this.simpleEnd(clip, place, depth));
      return;
    }
    const children = this.clipChildren(item);
    const trailing = this.clipTrailing(clip);
    if (!children && !item.conn && !item.marks && !trailing) {
      o.raw(tag + "/>\n");
      return;
    }
    o.raw(tag + ">\n").enter("asset-clip");
    if (children) for (const c of children) o.node(c);
    this.inside(o, item);
    if (trailing) for (const c of trailing) o.node(c);
    o.close();
  }

  /** Connected items and markers. */
  private inside(o: XmlOut, item: Item): void {
    if (item.conn) {
      for (const c of item.conn) {
        if (isItem(c)) this.write(o, c);
        else {
          const attrs: Array<[string, XmlAttrValue]> = [
            ["lane", c.lane],
            ["offset", c.offset],
          ];
          if (c.items.length === 0) o.empty("spine", attrs);
          else {
            o.start("spine", attrs);
            for (const i of c.items) this.write(o, i);
            o.close();
          }
        }
      }
    }
    if (item.marks) for (const m of item.marks) o.node(m);
  }

  /** A clip's start tag up to the offset's value (whose text brings the name attribute's start). */
  private clipHead(media: MediaRec, place: Place, depth: number): string {
    let head = place.depth === depth ? media.heads[place.id] : undefined;
    if (head === undefined) {
      head = pad(depth) + "<asset-clip" + xmlAttr("ref", media.id) + xmlAttr("lane", place.lane) + ' offset="';
      if (place.depth === depth) media.heads[place.id] = head;
    }
    return head;
  }

  /** A clip's start tag from the duration's closing quote to its last attribute. */
  private tailOf(media: MediaRec, track: Track, role: string): string {
    const k = role === "video" ? 0 : role === "audio" ? 1 : -1;
    const slot = k < 0 ? -1 : (track.muted ? 2 : 0) + k;
    let tail = slot < 0 ? undefined : media.tails[slot];
    if (tail === undefined) {
      const info = media.meta.info;
      tail =
        '"' +
        xmlAttr("format", this.clipFormats && info.hasVideo ? this.resources.formatFor(info.frameRate, info.width, info.height) : null) +
        xmlAttr("enabled", track.muted ? "0" : null) +
        xmlAttr("srcEnable", info.hasVideo && info.hasAudio ? role : null);
      if (slot >= 0) media.tails[slot] = tail;
    }
    return tail;
  }

  /** The clip's start tag, without its closing ">" or "/>". */
  private clipTag(item: Item, depth: number): string {
    const clip = item.clip!;
    const media = item.media!;
    return (
      this.clipHead(media, item.place, depth) +
      (item.anchor ? anchorTime(item.anchor, item.tlStart, this.seqRate) + NAME : this.clipOffsetTime(item.tlStart - item.from)) +
      attrValue(clip.label ?? "") +
      '" start="' +
      media.startTime(media.meta.sourceTcFrames + clip.srcIn) +
      this.seqTime(clip.recDur) +
      this.tailOf(media, item.place.track!, clip.role)
    );
  }

  /** The adjust elements, written before everything else inside the clip. */
  private clipChildren(item: Item): XmlBuilderNode[] | null {
    const clip = item.clip!;
    const children: XmlBuilderNode[] = [];
    if (clip.role === "video") {
      const t = item.transform;
      if (t) {
        const info = item.media!.meta.info;
        const ft = toFcpxmlTransform(t, { width: info.width, height: info.height, rotation: info.rotation ?? 0 }, this.settings);
        // The document type wants the crop before the transform.
        if (ft.trim) {
          children.push(
            el(
              "adjust-crop",
              [["mode", "trim"]],
              [
                el("trim-rect", [
                  ["left", n6(ft.trim.left)],
                  ["top", n6(ft.trim.top)],
                  ["right", n6(ft.trim.right)],
                  ["bottom", n6(ft.trim.bottom)],
                ]),
              ],
            ),
          );
        }
        children.push(
          el("adjust-transform", [
            ["position", `${n6(ft.position[0])} ${n6(ft.position[1])}`],
            ["scale", `${n6(ft.scale[0])} ${n6(ft.scale[1])}`],
            ["rotation", n6(ft.rotation)],
          ]),
        );
      }
      if (clip.opacity !== 1) children.push(el("adjust-blend", [["amount", n6(clip.opacity)]]));
    } else if (clip.gainDb !== 0) {
      children.push(el("adjust-volume", [["amount", `${n6(clip.gainDb)}dB`]]));
    }
    return children.length ? children : null;
  }

  /** The grade, written after everything else inside the clip. */
  private clipTrailing(clip: Clip): XmlBuilderNode[] | null {
    const g = clip.color;
    if (!g) return null;
    return [
      el(
        "filter-video",
        [
          ["ref", this.resources.effectFor(COLOR_ADJUSTMENTS)],
          ["name", COLOR_ADJUSTMENTS.name],
        ],
        [
          el("param", [
            ["name", "Exposure"],
            ["value", n6(g.exposure)],
          ]),
          el("param", [
            ["name", "Contrast"],
            ["value", n6(g.contrast - 1)],
          ]),
          el("param", [
            ["name", "Saturation"],
            ["value", n6(g.saturation - 1)],
          ]),
        ],
      ),
    ];
  }

  /** The rest of a clip holding at most one adjust element, from its start tag's end on; made once per place and value. */
  private simpleEnd(clip: Clip, place: Place, depth: number): string {
    if (clip.role === "video") return clip.opacity === 1 ? "/>\n" : adjustEnd(place.blendEnds, clip.opacity, "adjust-blend", "", depth);
    return clip.gainDb === 0 ? "/>\n" : adjustEnd(place.volumeEnds, clip.gainDb, "adjust-volume", "dB", depth);
  }
}

/** Lines made once for a place, at its depth. */
function linesAt(depth: number, build: (o: XmlOut) => void): string {
  const o = new XmlOut(depth);
  build(o);
  return o.done();
}

function adjustEnd(ends: Map<number, string>, value: number, name: string, unit: string, depth: number): string {
  let end = ends.get(value);
  if (end === undefined) {
    end =
      ">\n" +
      linesAt(depth, (sub) =>
        sub
          .enter("asset-clip")
          .node(el(name, [["amount", n6(value) + unit]]))
          .close(),
      );
    ends.set(value, end);
  }
  return end;
}
