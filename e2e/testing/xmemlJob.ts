// A feature-length job as another editor hands it over: small media at three
// rates, each used by many clips, and an FCP7 XML of a long 23.976 cut with
// linked sound, dissolves, markers, reels and source timecodes.
import { makeClip } from "./media";
import { mkdirSync } from "node:fs";
import { join } from "node:path";

export const W = 160;
export const H = 90;

export interface JobMedia {
  id: string;
  name: string;
  reel: string;
  pattern: string;
  rate: { timebase: number; ntsc: boolean };
  frames: number;
  /** Source timecode of the file's first frame, in its own frames. */
  tcFrames: number;
}

export const JOB_MEDIA: JobMedia[] = [
  {
    id: "file-1",
    name: "A001_C001.mp4",
    reel: "A001",
    pattern: "testsrc2",
    rate: { timebase: 24, ntsc: true },
    frames: 480,
    tcFrames: 86400,
  },
  {
    id: "file-2",
    name: "A001_C002.mp4",
    reel: "A001",
    pattern: "smptebars",
    rate: { timebase: 24, ntsc: true },
    frames: 480,
    tcFrames: 96000,
  },
  {
    id: "file-3",
    name: "B002_C001.mp4",
    reel: "B002",
    pattern: "testsrc",
    rate: { timebase: 25, ntsc: false },
    frames: 500,
    tcFrames: 90000,
  },
  {
    id: "file-4",
    name: "B002_C002.mp4",
    reel: "B002",
    pattern: "rgbtestsrc",
    rate: { timebase: 25, ntsc: false },
    frames: 500,
    tcFrames: 100000,
  },
  {
    id: "file-5",
    name: "C003_C001.mp4",
    reel: "C003",
    pattern: "yuvtestsrc",
    rate: { timebase: 30, ntsc: true },
    frames: 600,
    tcFrames: 108000,
  },
  {
    id: "file-6",
    name: "C003_C002.mp4",
    reel: "C003",
    pattern: "smptehdbars",
    rate: { timebase: 30, ntsc: true },
    frames: 600,
    tcFrames: 120000,
  },
];

export const fpsOf = (r: JobMedia["rate"]) => (r.ntsc ? (r.timebase * 1000) / 1001 : r.timebase);
const rateText = (r: JobMedia["rate"]) => `<rate><timebase>${r.timebase}</timebase><ntsc>${r.ntsc ? "TRUE" : "FALSE"}</ntsc></rate>`;

/** Writes the media into `folder`: tiny pictures of their own pattern, with sound. */
export function writeJobMedia(folder: string): Record<string, string> {
  mkdirSync(folder, { recursive: true });
  const out: Record<string, string> = {};
  for (const m of JOB_MEDIA) {
    const fps = m.rate.ntsc ? `${m.rate.timebase * 1000}/1001` : `${m.rate.timebase}`;
    const path = join(folder, m.name);
    const seconds = m.frames / fpsOf(m.rate);
    // The picture's source runs as long as the sound; the frame count cuts it exactly.
    makeClip(path, {
      width: W,
      height: H,
      rate: fps,
      pattern: m.pattern,
      seconds,
      frames: { count: m.frames },
      tone: 330,
      preset: "ultrafast",
      gop: 24,
      bt709: true,
      aac: {},
    });
    out[m.name] = path;
  }
  return out;
}

/** A file: URL as the other editor writes it: localhost, every path segment escaped. */
export const pathUrl = (path: string) => `file://localhost${path.split("/").map(encodeURIComponent).join("/")}`;

export interface JobClip {
  index: number;
  media: JobMedia;
  recStart: number;
  recDur: number;
  srcIn: number;
}

export const SEQ_TC = 86400; // 01:00:00:00
export const V1_CLIPS = 600;
export const CLIP_FRAMES = 72; // 3 s at 23.976: 600 of them make 30 minutes
const DISSOLVE_EVERY = 40;

/** V1's clips: one after the other, each from the next file, at a source frame of its own. */
export function v1Clips(): JobClip[] {
  return Array.from({ length: V1_CLIPS }, (_, i) => {
    const media = JOB_MEDIA[i % JOB_MEDIA.length];
    return { index: i, media, recStart: i * CLIP_FRAMES, recDur: CLIP_FRAMES, srcIn: 10 + ((i * 53) % (media.frames - 140)) };
  });
}

/** Source frames a clip spans in its file's own rate. */
const srcLength = (c: JobClip) => Math.round((c.recDur * fpsOf(c.media.rate)) / (24000 / 1001));

export function jobXml(folder: string): { xml: string; clipItems: number; durationFrames: number } {
  const defined = new Set<string>();
  const fileEl = (m: JobMedia, withAudio: boolean) => {
    if (defined.has(m.id)) return `<file id="${m.id}"/>`;
    defined.add(m.id);
    return `<file id="${m.id}"><name>${m.name}</name><pathurl>${pathUrl(join(folder, m.name))}</pathurl>${rateText(m.rate)}<duration>${m.frames}</duration>
<timecode>${rateText(m.rate)}<frame>${m.tcFrames}</frame><displayformat>NDF</displayformat><reel><name>${m.reel}</name></reel></timecode>
<media><video><samplecharacteristics>${rateText(m.rate)}<width>${W}</width><height>${H}</height><anamorphic>FALSE</anamorphic><pixelaspectratio>square</pixelaspectratio></samplecharacteristics></video>${
      withAudio
        ? "<audio><samplecharacteristics><depth>16</depth><samplerate>48000</samplerate></samplecharacteristics><channelcount>2</channelcount></audio>"
        : ""
    }</media></file>`;
  };
  let items = 0;
  const clipItem = (id: string, c: JobClip, kind: "video" | "audio", links: string[]) => {
    items++;
    const link = links
      .map(
        (l, i) =>
          `<link><linkclipref>${l}</linkclipref><mediatype>${i === 0 ? "video" : "audio"}</mediatype><trackindex>1</trackindex><clipindex>${c.index + 1}</clipindex></link>`,
      )
      .join("");
    return `<clipitem id="${id}"><masterclipid>masterclip-${c.media.id}</masterclipid><name>${c.media.name}</name><enabled>TRUE</enabled><duration>${c.media.frames}</duration>${rateText(c.media.rate)}
<start>${c.recStart}</start><end>${c.recStart + c.recDur}</end><in>${c.srcIn}</in><out>${c.srcIn + srcLength(c)}</out><pproTicksIn>${c.srcIn * 10160640000}</pproTicksIn>
${fileEl(c.media, true)}${kind === "audio" ? "<sourcetrack><mediatype>audio</mediatype><trackindex>1</trackindex></sourcetrack>" : ""}${link}<labels><label2>Iris</label2></labels></clipitem>`;
  };
  const seqRate = rateText({ timebase: 24, ntsc: true });
  const dissolve = (cut: number) =>
    `<transitionitem>${seqRate}<start>${cut - 6}</start><end>${cut + 6}</end><alignment>center</alignment><cutPointTicks>0</cutPointTicks>
<effect><name>Cross Dissolve</name><effectid>Cross Dissolve</effectid><effectcategory>Dissolve</effectcategory><effecttype>transition</effecttype><mediatype>video</mediatype></effect></transitionitem>`;

  const v1 = v1Clips();
  let track1 = "";
  let audio1 = "";
  for (const c of v1) {
    if (c.index > 0 && c.index % DISSOLVE_EVERY === 0) track1 += dissolve(c.recStart);
    track1 += clipItem(`clipitem-v${c.index + 1}`, c, "video", [`clipitem-v${c.index + 1}`, `clipitem-a${c.index + 1}`]);
    audio1 += clipItem(`clipitem-a${c.index + 1}`, c, "audio", [`clipitem-v${c.index + 1}`, `clipitem-a${c.index + 1}`]);
  }
  // Inserts over the second half (V2) and titles near the end (V3), with a second sound bed (A2).
  const over = (n: number, from: number, every: number, len: number) =>
    Array.from({ length: n }, (_, k) => {
      const media = JOB_MEDIA[(k * 5 + 1) % JOB_MEDIA.length];
      return { index: k, media, recStart: from + k * every, recDur: len, srcIn: 20 + k };
    });
  const v2 = over(30, 22000, 700, 48)
    .map((c) => clipItem(`clipitem-ins${c.index + 1}`, c, "video", []))
    .join("");
  const v3 = over(10, 40000, 300, 24)
    .map((c) => clipItem(`clipitem-ttl${c.index + 1}`, c, "video", []))
    .join("");
  const a2 = over(30, 22000, 700, 48)
    .map((c) => clipItem(`clipitem-bed${c.index + 1}`, c, "audio", []))
    .join("");
  const durationFrames = V1_CLIPS * CLIP_FRAMES;
  const markers = [0, 10000, 20000, 30000, 40000]
    .map((f, i) => `<marker><comment></comment><name>Reel change ${i + 1}</name><in>${f}</in><out>-1</out></marker>`)
    .join("");
  const xml = `<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE xmeml>
<xmeml version="4">
<sequence id="sequence-1" explodedTracks="true"><uuid>5b1f9a3e-9d2c-4f7e-8d55-1c2b3a4d5e6f</uuid><duration>${durationFrames}</duration>${seqRate}<name>Harbour Feature v12</name>
<media><video><format><samplecharacteristics>${seqRate}<width>${W}</width><height>${H}</height><anamorphic>FALSE</anamorphic><pixelaspectratio>square</pixelaspectratio><fielddominance>none</fielddominance></samplecharacteristics></format>
<track>${track1}<enabled>TRUE</enabled><locked>FALSE</locked></track>
<track>${v2}<enabled>TRUE</enabled><locked>FALSE</locked></track>
<track>${v3}<enabled>TRUE</enabled><locked>FALSE</locked></track>
</video>
<audio><numOutputChannels>2</numOutputChannels><format><samplecharacteristics><depth>16</depth><samplerate>48000</samplerate></samplecharacteristics></format>
<track>${audio1}<enabled>TRUE</enabled><locked>FALSE</locked></track>
<track>${a2}<enabled>TRUE</enabled><locked>FALSE</locked></track>
</audio></media>
<timecode>${seqRate}<string>01:00:00:00</string><frame>${SEQ_TC}</frame><displayformat>NDF</displayformat></timecode>
${markers}
</sequence>
</xmeml>
`;
  return { xml, clipItems: items, durationFrames };
}

/** The typed and shown timecode of a sequence frame (23.976, counted at 24 without drop). */
export function timecodeOf(frame: number): string {
  const f = SEQ_TC + frame;
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(f / 86400))}:${pad(Math.floor(f / 1440) % 60)}:${pad(Math.floor(f / 24) % 60)}:${pad(f % 24)}`;
}
