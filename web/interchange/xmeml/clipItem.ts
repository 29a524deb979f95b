// Clip items of FCP7 interchange XML: each one's head, its file (defined by
// the first clip item of a media, referred to by the others), its links,
// filters, logging info and label. Clip items all sit at one depth, so the
// lines they share are made once and joined with each item's own values.
import { clipEnd, isIdentityTransform, mediaFrameCount, normalizeTransform, type Clip, type SequenceSettings } from "../../model";
import { decimalText, flatText } from "../common";
import { fileUrlLocalhost } from "../names";
import { toXmemlMotion } from "../transformModels";
import type { ExportMediaMeta } from "../types";
import type { XmemlDialect } from "./dialect";
import { int, motion, motionEffect, parameter, rateOut, text, ticksText, timecodeOut } from "./elements";
import { MAX_GAIN_DB, type EdgesUnderTransitions, type ItemPlan, type XmemlPlan } from "./plan";
import { fillTemplate, xmlAttr, xmlElement as el, XML_HOLE, XmlOut, xmlText } from "../xml";

export function levelFromDb(gainDb: number): number {
  return Math.round(10 ** (gainDb / 20) * 1e6) / 1e6;
}

/** The `<file>` of each media: written whole once, then referred to by id. */
export class MediaFiles {
  private readonly written = new Set<string>();
  // A media's later clip items only refer to its file: that line is made once.
  private readonly refs = new Map<string, string>();

  constructor(
    private readonly o: XmlOut,
    private readonly plan: XmemlPlan,
    private readonly settings: SequenceSettings,
  ) {}

  isWritten(mediaId: string): boolean {
    return this.written.has(mediaId);
  }

  /** The line that refers to a media's file. */
  ref(mediaId: string, no: number): string {
    let ref = this.refs.get(mediaId);
    if (ref === undefined) {
      ref = flatText(
        fillTemplate(
          this.o.template("file ref", (b) => b.empty("file", XML_HOLE)),
          [xmlAttr("id", `file-${no}`)],
        ),
      );
      this.refs.set(mediaId, ref);
    }
    return ref;
  }

  /** The media's file definition the first time, its reference after. */
  write(mediaId: string, no: number): void {
    const o = this.o;
    if (this.written.has(mediaId)) {
      o.raw(this.ref(mediaId, no));
      return;
    }
    this.written.add(mediaId);
    const m = this.plan.meta(mediaId);
    const info = m.info;
    const rate = info.frameRate;
    o.start("file", [["id", `file-${no}`]]).leaf("name", m.name);
    if (m.path) o.leaf("pathurl", fileUrlLocalhost(m.path));
    rateOut(o, rate);
    o.leaf("duration", int(mediaFrameCount(this.plan.pool(mediaId))));
    timecodeOut(o, m.sourceTcFrames, rate, false, m.reel || null);
    if (!info.hasVideo && !info.hasAudio) o.empty("media");
    else {
      o.start("media");
      if (info.hasVideo) {
        o.start("video").start("samplecharacteristics");
        rateOut(o, rate);
        o.leaf("width", int(info.width)).leaf("height", int(info.height)).close().close();
      }
      if (info.hasAudio) {
        o.start("audio").start("samplecharacteristics").leaf("depth", "16").leaf("samplerate", int(this.settings.audioSampleRate)).close();
        o.leaf("channelcount", "2").close();
      }
      o.close();
    }
    o.close();
  }
}

/** A clip's filters: crop, basic motion and opacity for video, the level for audio. */
export class ClipFilters {
  // Gains repeat through a sequence: each one's filter lines are made once.
  private readonly levelLines = new Map<number, { depth: number; lines: string }>();

  constructor(
    private readonly o: XmlOut,
    private readonly settings: SequenceSettings,
  ) {}

  write(clip: Clip, meta: ExportMediaMeta): void {
    if (clip.role === "video") this.video(clip, meta);
    else if (clip.gainDb !== 0) this.level(clip.gainDb);
  }

  private video(clip: Clip, meta: ExportMediaMeta): void {
    const o = this.o;
    if (clip.transform) {
      const t = normalizeTransform(clip.transform);
      if (!isIdentityTransform(t)) {
        const info = meta.info;
        const mo = toXmemlMotion(t, { width: info.width, height: info.height, rotation: info.rotation ?? 0 }, this.settings);
        if (mo.crop) {
          const c = mo.crop;
          o.node(
            motionEffect("Crop", "crop", [
              parameter("left", "left", "0", "100", motion(c.left)),
              parameter("right", "right", "0", "100", motion(c.right)),
              parameter("top", "top", "0", "100", motion(c.top)),
              parameter("bottom", "bottom", "0", "100", motion(c.bottom)),
            ]),
          );
        }
        o.node(
          motionEffect("Basic Motion", "basic", [
            parameter("Scale", "scale", "0", "1000", motion(mo.scalePercent)),
            parameter("Rotation", "rotation", "-8640", "8640", motion(mo.rotation)),
            el("parameter", {}, [
              text("name", "Center"),
              text("parameterid", "center"),
              el("value", {}, [text("horiz", motion(mo.centerH)), text("vert", motion(mo.centerV))]),
            ]),
          ]),
        );
      }
    }
    if (clip.opacity < 1) {
      o.node(motionEffect("Opacity", "opacity", [parameter("opacity", "opacity", "0", "100", decimalText(clip.opacity * 100, 4))]));
    }
  }

  private level(gainDb: number): void {
    const o = this.o;
    const made = this.levelLines.get(gainDb);
    if (made !== undefined && made.depth === o.depth) {
      o.raw(made.lines);
      return;
    }
    const level = decimalText(levelFromDb(Math.min(gainDb, MAX_GAIN_DB)), 6);
    const lines = o.block(`levels ${level}`, (b) =>
      b.node(
        el("filter", {}, [
          el("effect", {}, [
            text("name", "Audio Levels"),
            text("effectid", "audiolevels"),
            text("effectcategory", "audiolevels"),
            text("effecttype", "audiolevels"),
            text("mediatype", "audio"),
            parameter("Level", "level", "0", "3.98109", level),
          ]),
        ]),
      ),
    );
    this.levelLines.set(gainDb, { depth: o.depth, lines });
    o.raw(lines);
  }
}

interface LinkGroup {
  members: ItemPlan[];
  lines?: string;
}

/** The `<link>` elements of link groups of two or more clip items. */
export class LinkLines {
  private readonly groups = new Map<string, LinkGroup>();

  constructor(
    private readonly o: XmlOut,
    items: readonly ItemPlan[],
  ) {
    for (const p of items) {
      const g = p.clip.linkedGroupId;
      if (!g) continue;
      let group = this.groups.get(g);
      if (group === undefined) this.groups.set(g, (group = { members: [] }));
      group.members.push(p);
    }
  }

  // Every member of a link group writes the same links: they are made once per group.
  write(clip: Clip): void {
    const group = clip.linkedGroupId ? this.groups.get(clip.linkedGroupId) : undefined;
    if (group === undefined || group.members.length < 2) return;
    if (group.lines === undefined) {
      let lines = "";
      for (const p of group.members) {
        const audio = p.clip.role === "audio";
        const t = this.o.template(audio ? "link audio" : "link", (b) => {
          b.start("link")
            .leaf("linkclipref", XML_HOLE)
            .leaf("mediatype", XML_HOLE)
            .leaf("trackindex", XML_HOLE)
            .leaf("clipindex", XML_HOLE);
          if (audio) b.leaf("groupindex", "1");
          b.close();
        });
        lines += fillTemplate(t, [xmlText(p.id), xmlText(p.clip.role), int(p.trackIndex), int(p.clipIndex)]);
      }
      group.lines = flatText(lines);
    }
    this.o.raw(group.lines);
  }
}

// What every clip item of a media repeats (its master clip id, head lines
// and reel), joined once with the templates' fixed text around them, so a
// clip item costs a piece per value of its own and few more.
interface MediaHead {
  headParts: string[];
  afterId: string;
  afterName: string;
  /** The file reference and source track after the head, per role, once the file is written. */
  refs: Map<string, string>;
  tailParts?: string[];
  /** The tail after the clip's name, with the end line, without and with a colour label. */
  tailEnds?: [string, string];
}

/** Writes `<clipitem>` elements in the order the tracks hold them. */
export class ClipItems {
  private readonly files: MediaFiles;
  private readonly filters: ClipFilters;
  private readonly links: LinkLines;
  private readonly sourceTracks = new Map<string, string>();
  private readonly mediaHeads = new Map<string, MediaHead>();

  constructor(
    private readonly o: XmlOut,
    private readonly d: XmemlDialect,
    private readonly plan: XmemlPlan,
    private readonly edges: EdgesUnderTransitions,
    settings: SequenceSettings,
  ) {
    this.files = new MediaFiles(o, plan, settings);
    this.filters = new ClipFilters(o, settings);
    this.links = new LinkLines(o, plan.items);
  }

  private headOf(p: ItemPlan, headParts: string[]): MediaHead {
    const { clip } = p;
    const h = this.mediaHeads.get(clip.mediaId);
    if (h !== undefined && h.headParts === headParts) return h;
    const meta = this.plan.meta(clip.mediaId);
    const lines = this.o.block(`clip head ${clip.mediaId}`, (b) => {
      b.leaf("enabled", "TRUE").leaf("duration", int(mediaFrameCount(this.plan.pool(clip.mediaId))));
      rateOut(b, meta.info.frameRate);
    });
    const m = this.d.masterClipId ? 1 : 0;
    const made: MediaHead = {
      headParts,
      afterId: m ? flatText(headParts[1] + xmlText(`masterclip-${p.mediaNo}`) + headParts[2]) : headParts[1],
      afterName: flatText(headParts[2 + m] + lines + headParts[3 + m]),
      refs: new Map(),
    };
    this.mediaHeads.set(clip.mediaId, made);
    return made;
  }

  private sourceTrack(role: string): string {
    let sourceTrack = this.sourceTracks.get(role);
    if (sourceTrack === undefined) {
      sourceTrack = this.o.block(`sourcetrack ${role}`, (b) =>
        b.start("sourcetrack").leaf("mediatype", role).leaf("trackindex", "1").close(),
      );
      this.sourceTracks.set(role, sourceTrack);
    }
    return sourceTrack;
  }

  write(p: ItemPlan): void {
    const { o, d } = this;
    const { clip } = p;
    const meta = this.plan.meta(clip.mediaId);
    const rate = meta.info.frameRate;
    const headFrames = this.edges.head.get(clip.id);
    const tail = this.edges.tail.get(clip.id);
    const srcIn = clip.srcIn - (headFrames ?? 0);
    const srcOut = p.out + (tail ?? 0);
    // The lines before the file, from one template per depth.
    const hp = o.template("clipitem", (b) => {
      b.start("clipitem", [["id", XML_HOLE]]);
      if (d.masterClipId) b.leaf("masterclipid", XML_HOLE);
      b.leaf("name", XML_HOLE).raw(XML_HOLE);
      b.leaf("start", XML_HOLE).leaf("end", XML_HOLE).leaf("in", XML_HOLE).leaf("out", XML_HOLE);
      if (d.pproTicks) b.leaf("pproTicksIn", XML_HOLE).leaf("pproTicksOut", XML_HOLE);
    });
    o.enter("clipitem");
    const head = this.headOf(p, hp);
    const m = d.masterClipId ? 1 : 0;
    const name = xmlText(clip.label ?? "");
    let text =
      hp[0] +
      // Made as "clipitem-<n>": nothing in it needs escaping.
      p.id +
      head.afterId +
      name +
      head.afterName +
      (headFrames !== undefined ? "-1" : int(clip.recStart)) +
      hp[4 + m] +
      (tail !== undefined ? "-1" : int(clipEnd(clip))) +
      hp[5 + m] +
      int(srcIn) +
      hp[6 + m] +
      int(srcOut) +
      hp[7 + m];
    if (d.pproTicks) text += ticksText(srcIn, rate) + hp[8 + m] + ticksText(srcOut, rate) + hp[9 + m];
    const sourceTrack = this.sourceTrack(clip.role);
    if (this.files.isWritten(clip.mediaId)) {
      // Later clip items of a media: its file reference and the source track go with the head.
      let refs = head.refs.get(clip.role);
      if (refs === undefined) head.refs.set(clip.role, (refs = flatText(this.files.ref(clip.mediaId, p.mediaNo) + sourceTrack)));
      o.raw(text + refs);
    } else {
      o.raw(text);
      this.files.write(clip.mediaId, p.mediaNo);
      o.raw(sourceTrack);
    }
    this.links.write(clip);
    this.filters.write(clip, meta);
    if (!d.loggingInfo && !d.labels) {
      o.close();
      return;
    }
    this.tailOut(clip, meta, head, name);
  }

  /** Logging info and label, and the end line. */
  private tailOut(clip: Clip, meta: ExportMediaMeta, head: MediaHead, name: string): void {
    const { o, d } = this;
    const tp = o.template("clipitem tail", (b) => {
      if (d.loggingInfo) {
        b.start("logginginfo").leaf("description", XML_HOLE).leaf("scene", "").leaf("shottake", "");
        b.leaf("lognote", XML_HOLE).leaf("good", "FALSE").close();
      }
      if (d.labels) b.start("labels").leaf("label2", XML_HOLE).close();
    });
    const end = o.leave();
    if (head.tailParts !== tp || head.tailEnds === undefined) {
      head.tailParts = tp;
      const label = (l: string) => (d.labels ? l + tp[d.loggingInfo ? 3 : 1] : "");
      const reel = d.loggingInfo ? tp[1] + xmlText(meta.reel ?? "") + tp[2] : "";
      head.tailEnds = [flatText(reel + label("") + end), flatText(reel + label("Rose") + end)];
    }
    // The description holds the clip's name; the rest, up to the end line, is the media's.
    o.raw((d.loggingInfo ? tp[0] + name : tp[0]) + head.tailEnds[clip.color ? 1 : 0]);
  }
}
