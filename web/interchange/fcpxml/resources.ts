// The document's resources: one format per frame rate and size, one asset
// per media, one effect per uid, numbered "r1", "r2", ... from one counter in
// the order they are first needed (the sequence's format is asked for first).
import { mediaFrameCount, type Rational } from "../../model";
import { poolMediaOf, sameRate } from "../common";
import { fileUrl } from "../names";
import { checkedFrameRate, fcpxmlFrameDuration, fcpxmlTime } from "../time";
import type { WriterInput } from "../types";
import type { ExportWarnings } from "../warnings";
import { xmlElement as el, type XmlAttrValue, type XmlBuilderNode, type XmlOut } from "../xml";
import type { MediaRec } from "./items";
import { fcpxmlTimeAt } from "./text";

export type Effect = { name: string; uid: string };
export const CROSS_DISSOLVE = { name: "Cross Dissolve", uid: "FxPlug:4731E73A-8DAC-4113-9A30-AE85B1761265", filter: "filter-video" };
export const AUDIO_CROSSFADE = { name: "Audio Crossfade", uid: "FFAudioTransition", filter: "filter-audio" };
export const COLOR_ADJUSTMENTS = { name: "Color Adjustments", uid: "FxPlug:7E2022A5-202B-4EEB-A311-AC2B585D01B0" };

const COLOR_SPACE = "1-1-1 (Rec. 709)";

function rateName(rate: Rational): string {
  const fps = rate.num / rate.den;
  return Number.isInteger(fps) ? String(fps) : String(Math.round(fps * 100));
}

export class FcpxmlResources {
  private counter = 0;
  private readonly formats: Array<Array<[string, XmlAttrValue]>> = [];
  private readonly formatIds = new Map<string, string>();
  private readonly effects: Array<Array<[string, XmlAttrValue]>> = [];
  private readonly effectIds = new Map<string, string>();
  private readonly assets: XmlBuilderNode[] = [];

  nextId(): string {
    return `r${++this.counter}`;
  }

  formatFor(rate: Rational, width: number, height: number): string {
    const key = `${rate.num}/${rate.den}@${width}x${height}`;
    let id = this.formatIds.get(key);
    if (!id) {
      id = this.nextId();
      this.formatIds.set(key, id);
      this.formats.push([
        ["id", id],
        ["name", `FFVideoFormat${height}p${rateName(rate)}`],
        ["frameDuration", fcpxmlFrameDuration(rate)],
        ["width", width],
        ["height", height],
        ["colorSpace", COLOR_SPACE],
      ]);
    }
    return id;
  }

  effectFor(e: Effect): string {
    let id = this.effectIds.get(e.uid);
    if (!id) {
      id = this.nextId();
      this.effectIds.set(e.uid, id);
      this.effects.push([
        ["id", id],
        ["name", e.name],
        ["uid", e.uid],
      ]);
    }
    return id;
  }

  addAsset(asset: XmlBuilderNode): void {
    this.assets.push(asset);
  }

  /** The `resources` element's children: formats, then assets, then effects. */
  write(out: XmlOut): void {
    for (const f of this.formats) out.empty("format", f);
    for (const a of this.assets) out.node(a);
    for (const e of this.effects) out.empty("effect", e);
  }
}

/**
 * An asset for every media the sequence refers to (its media references,
 * then any other a clip uses), with the media's warnings; the asset's id
 * comes before its format's.
 */
export function mediaAssets(input: WriterInput, resources: FcpxmlResources, w: ExportWarnings): Map<string, MediaRec> {
  const { doc } = input;
  const seqRate = checkedFrameRate(doc.settings.frameRate);
  const audioRate = doc.settings.audioSampleRate;
  const medias = new Map<string, MediaRec>();
  const mediaIds = new Set(doc.mediaRefs.keys());
  for (const c of doc.clips) mediaIds.add(c.mediaId);
  for (const mediaId of mediaIds) {
    const m = input.media(mediaId);
    const info = m.info;
    const rate = checkedFrameRate(info.frameRate);
    const id = resources.nextId();
    medias.set(mediaId, { id, meta: m, startTime: fcpxmlTimeAt(info.frameRate, '" duration="'), heads: [], tails: [] });
    if (!m.path) w.add("MEDIA_UNRESOLVED", `media "${m.name}" has no file path — the host will import it offline`, mediaId);
    if (info.isVfr)
      w.add("UNSUPPORTED_FEATURE", `media "${m.name}" is variable frame rate; FCPXML can only state its nominal rate`, mediaId);
    if (!sameRate(rate, seqRate)) {
      w.add("MIXED_RATES", `media "${m.name}" runs at a different rate than the sequence; the host will conform it`, mediaId);
    }
    const channels = Number(m.extra?.audioChannels);
    const audioChannels = Number.isInteger(channels) && channels > 0 ? channels : 2;
    resources.addAsset(
      el(
        "asset",
        [
          ["id", id],
          ["name", m.name],
          ["uid", m.umid ? m.umid.toUpperCase() : null],
          ["start", fcpxmlTime(m.sourceTcFrames, rate)],
          ["duration", fcpxmlTime(mediaFrameCount(poolMediaOf(mediaId, m)), rate)],
          ["hasVideo", info.hasVideo ? "1" : "0"],
          ["format", info.hasVideo ? resources.formatFor(rate, info.width, info.height) : null],
          ["videoSources", info.hasVideo ? 1 : null],
          ["hasAudio", info.hasAudio ? "1" : "0"],
          ["audioSources", info.hasAudio ? 1 : null],
          ["audioChannels", info.hasAudio ? audioChannels : null],
          ["audioRate", info.hasAudio ? audioRate : null],
        ],
        [
          el("media-rep", [
            ["kind", "original-media"],
            ["src", m.path ? fileUrl(m.path) : `./${m.name}`],
          ]),
        ],
      ),
    );
  }
  return medias;
}
