// Avid Log Exchange: bin metadata of the sequence's media, no timeline.
import { decimalText } from "./common";
import { sanitizeReel } from "./names";
import { checkedFrameRate, isNtscRate, timecodeAt, xmemlRate } from "./time";
import type { WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";

export const ALE_CORE_COLUMNS = ["Name", "Tape", "Start", "End", "Duration", "Tracks", "Source File"] as const;
const MAX_FIELD = 250;

export function aleFps(rate: { num: number; den: number }): string {
  return decimalText(rate.num / rate.den, 3);
}

function videoFormat(height: number): string {
  if (height === 1080) return "1080";
  if (height === 720) return "720";
  if (height === 576) return "PAL";
  if (height === 486 || height === 480) return "NTSC";
  return "CUSTOM";
}

export function mediaToAle(input: WriterInput): WriterResult {
  const { doc } = input;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const w = new ExportWarnings();

  const clean = (value: string | undefined, mediaId: string): string => {
    let v = value ?? "";
    if (/[\t\r\n]/.test(v)) {
      v = v.replace(/[\t\r\n]+/g, " ");
      w.add("NAME_SANITIZED", `tab or newline in "${mediaId}" replaced with a space (ALE has no escaping)`, mediaId);
    }
    if (v.length > MAX_FIELD) {
      w.add("NAME_SANITIZED", `a ${v.length}-character value on "${mediaId}" was cut to 250; longer fields crash Media Composer`, mediaId);
      v = v.slice(0, MAX_FIELD - 3) + "...";
    }
    return v;
  };

  const ids = [...doc.mediaRefs.keys()];
  const metas = ids.map((id) => ({ id, meta: input.media(id) }));
  const columns: string[] = [...ALE_CORE_COLUMNS];
  for (const { meta } of metas) for (const k of Object.keys(meta.extra ?? {})) if (!columns.includes(k)) columns.push(k);

  const rows: string[] = [];
  for (const { id, meta } of metas) {
    const info = meta.info;
    const rate = checkedFrameRate(info.frameRate);
    const name = clean(meta.name, id);
    if (!meta.path) w.add("MEDIA_UNRESOLVED", `media ${id} has no file path; its Source File column is empty`, id);
    const tape = sanitizeReel(meta.reel ?? "", 32, { allowHyphen: true });
    if (tape.truncated) {
      w.add("REEL_TRUNCATED", `reel "${meta.reel ?? ""}" written as "${tape.reel}" (Avid tape names are alphanumeric, max 32)`, id);
    }
    let frames = Math.max(0, info.nbFrames ?? Math.round(info.durationSec * (rate.num / rate.den)));
    let start = meta.sourceTcFrames;
    let tcRate = rate;
    if (rate.num * seqRate.den !== seqRate.num * rate.den) {
      // Readers count every row at the heading's FPS: 60 s of media must read as 60 s there.
      const toSeq = (f: number) => Math.round((f * rate.den * seqRate.num) / (rate.num * seqRate.den));
      frames = toSeq(frames);
      start = toSeq(start);
      tcRate = seqRate;
      w.add(
        "MIXED_RATES",
        `media ${id} runs at ${rate.num}/${rate.den}; its timecodes are written at the ALE's ${aleFps(seqRate)} fps`,
        id,
      );
    }
    const df = s.dropFrame && isNtscRate(tcRate) && [30, 60].includes(xmemlRate(tcRate).timebase);
    const tracks = info.hasVideo || info.hasAudio ? (info.hasVideo ? "V" : "") + (info.hasAudio ? "A1A2" : "") : "V";
    const values: Record<string, string> = {
      Name: name,
      Tape: tape.reel,
      Start: timecodeAt(start, tcRate, df),
      End: timecodeAt(start + frames, tcRate, df),
      Duration: timecodeAt(frames, tcRate, df),
      Tracks: tracks,
      "Source File": clean(meta.path, id),
    };
    for (const [k, v] of Object.entries(meta.extra ?? {})) if (!(k in values)) values[k] = clean(v, id);
    rows.push(columns.map((c) => values[c] ?? "").join("\t"));
  }
  if (metas.length === 0) w.add("MEDIA_UNRESOLVED", "the sequence references no media; the ALE has an empty Data section");
  if (doc.clips.length) {
    let counts = `${doc.clips.length} clip(s)`;
    if (doc.transitions.length) counts += `, ${doc.transitions.length} transition(s)`;
    if (doc.markers.length) counts += `, ${doc.markers.length} marker(s)`;
    w.add(
      "UNSUPPORTED_FEATURE",
      `ALE carries bin metadata only — the timeline (${counts}) is not in this file. Pair it with an EDL or an AAF for the cut.`,
    );
  }
  const khz = s.audioSampleRate / 1000;
  const lines = [
    "Heading",
    "FIELD_DELIM\tTABS",
    `VIDEO_FORMAT\t${videoFormat(s.height)}`,
    `AUDIO_FORMAT\t${Number.isInteger(khz) ? khz : khz.toFixed(1)}kHz`,
    `FPS\t${aleFps(seqRate)}`,
    "",
    "Column",
    columns.join("\t"),
    "",
    "Data",
    ...rows,
  ];
  return { text: lines.join("\r\n") + "\r\n", warnings: w.list };
}
