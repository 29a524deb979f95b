// The `<file>` definitions of an FCP7 interchange XML document, and what each
// one used by a clip item says of its media.
import type { MediaInfo, PoolMedia, MediaRef, Rational, Clip } from "../../model";
import { fileUrlToPath } from "../names";
import type { ExportWarnings } from "../warnings";
import type { XmlNode } from "../xmlnode";
import { childText, int, num, path, positive, readTimecodeFrames, readXmemlRate } from "./readValues";

export interface XmemlFileInfo {
  id: string;
  name: string;
  durationFrames: number;
  rate: Rational;
  width: number;
  height: number;
  hasVideo: boolean;
  hasAudio: boolean;
  path: string | null;
  reel: string | null;
  sourceTcFrames: number;
  channels: number;
}

export interface XmemlLocator {
  path: string | null;
  name: string;
  reel: string | null;
  sourceTcFrames: number;
}

/** The files of a document by id: the first definition of an id wins; each is read when a clip item first uses it. */
export class FileTable {
  private readonly defs = new Map<string, XmlNode>();
  private readonly infos = new Map<string, XmemlFileInfo>();

  constructor(
    root: XmlNode,
    private readonly seqRate: Rational,
    private readonly frame: { width: number; height: number },
    private readonly w: ExportWarnings,
  ) {
    for (const f of root.descendants("file")) {
      const id = f.attr("id");
      if (!id || f.children.length === 0) continue;
      const first = this.defs.get(id);
      if (!first) this.defs.set(id, f);
      else if (
        childText(first, "name") !== childText(f, "name") ||
        childText(first, "pathurl") !== childText(f, "pathurl") ||
        childText(first, "duration") !== childText(f, "duration")
      ) {
        w.add("MALFORMED", `two <file id="${id}"> definitions disagree; the first one was used`, id);
      }
    }
  }

  /** The file, read the first time it is asked for; `itemRate` is the rate of the clip item that uses it. */
  info(id: string, itemRate: Rational | null): XmemlFileInfo {
    const known = this.infos.get(id);
    if (known) return known;
    const def = this.defs.get(id) ?? null;
    const { width, height } = this.frame;
    // A file without its own rate runs at the rate of the clip that uses it.
    const fileRate = readXmemlRate(def) ?? itemRate ?? this.seqRate;
    const video = path(def, "media", "video");
    const audio = path(def, "media", "audio");
    const chars = path(video, "samplecharacteristics");
    const tc = def?.child("timecode") ?? null;
    const pathurl = childText(def, "pathurl") ?? "";
    const reel = childText(path(tc, "reel"), "name") ?? "";
    const info: XmemlFileInfo = {
      id,
      name: childText(def, "name") || id,
      durationFrames: Math.max(0, int(def, "duration", 0)),
      rate: fileRate,
      width: positive(num(chars, "width") ?? width, width),
      height: positive(num(chars, "height") ?? height, height),
      hasVideo: video !== null,
      hasAudio: audio !== null,
      path: pathurl ? fileUrlToPath(pathurl) : null,
      reel: reel || null,
      sourceTcFrames: Math.max(0, readTimecodeFrames(tc, fileRate)),
      channels: Math.max(1, int(audio, "channelcount", audio ? 2 : 1)),
    };
    if (info.hasAudio && info.channels > 2) {
      this.w.add("UNSUPPORTED_FEATURE", `"${info.name}" declares ${info.channels} audio channels; the timeline model carries stereo`, id);
    }
    this.infos.set(id, info);
    return info;
  }

  /** The files read, in the order first used. */
  used(): IterableIterator<XmemlFileInfo> {
    return this.infos.values();
  }
}

/**
 * The media of the files used, offline, in the order first met. A video
 * file without a duration is given the frames its clips use.
 */
export function offlineMedia(files: Iterable<XmemlFileInfo>, clips: readonly Clip[]) {
  const fps = (r: Rational) => r.num / r.den;
  const usedFrames = new Map<string, number>();
  for (const c of clips) usedFrames.set(c.mediaId, Math.max(usedFrames.get(c.mediaId) ?? 1, c.srcIn + c.recDur));
  const media: PoolMedia[] = [];
  const locators = new Map<string, XmemlLocator>();
  const mediaRefs: Array<[string, MediaRef]> = [];
  for (const f of files) {
    const id = `xmeml:${f.id}`;
    const hasVideo = f.hasVideo || !f.hasAudio;
    let nbFrames: number | null = f.durationFrames || null;
    let durationSec = f.durationFrames ? f.durationFrames / fps(f.rate) : 0;
    if (hasVideo && nbFrames === null) {
      nbFrames = usedFrames.get(id) ?? 1;
      durationSec = nbFrames / fps(f.rate);
    }
    const info: MediaInfo = {
      durationSec,
      hasVideo,
      hasAudio: f.hasAudio,
      width: f.width,
      height: f.height,
      frameRate: f.rate,
      isVfr: false,
      nbFrames,
    };
    media.push({ id, info, ptsTable: null });
    mediaRefs.push([id, { kind: "local", id, info, ptsTable: null }]);
    locators.set(id, { path: f.path, name: f.name, reel: f.reel, sourceTcFrames: f.sourceTcFrames });
  }
  return { media, locators, mediaRefs };
}
