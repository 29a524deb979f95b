// Reads FCP7 interchange XML (any xmeml version, by the version 4 rules) into
// a new sequence. Everything it cannot carry is skipped with a warning; only
// unreadable text, a missing sequence or a broken result is an error. The
// files and clip items are read by their own units; this file reads the
// sequence, its tracks and markers, and builds the document.
import {
  SequenceDoc,
  makeRate,
  newRecordId,
  type Marker,
  type PoolMedia,
  type SequenceSettings,
  type Track,
  type TransitionRecord,
} from "../../model";
import { ExportWarnings, type ExportWarning } from "../warnings";
import { parseXmlDocument, type XmlNode } from "../xmlnode";
import { warnBadNumbers } from "./numbers";
import { ClipItemReader } from "./readClips";
import { FileTable, offlineMedia, type XmemlLocator } from "./readFiles";
import { childText, flagOf, int, markerColor, num, path, positive, readTimecodeFrames, readXmemlRate, transitionSpan } from "./readValues";

export type { XmemlFileInfo, XmemlLocator } from "./readFiles";

export interface XmemlImport {
  doc: SequenceDoc;
  media: PoolMedia[];
  locators: Map<string, XmemlLocator>;
  name: string;
  warnings: ExportWarning[];
}

export function parseXmeml(text: string, opts: { idFactory?: () => string } = {}): XmemlImport | { error: ExportWarning } {
  const clean = text.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n");
  const parsed = parseXmlDocument(clean);
  if (!parsed) return { error: { code: "MALFORMED", message: "not well-formed XML" } };
  const root = parsed.root;
  const seq = root.name === "sequence" ? root : root.first("sequence");
  if (!seq) return { error: { code: "NO_SEQUENCE", message: "no <sequence> element found" } };

  const w = new ExportWarnings();
  // A file that stops inside its root was most likely cut off on the way: said before anything else.
  if (parsed.cutOffAfter !== null) {
    w.add(
      "MALFORMED",
      `the file ends before </${root.name}> — it looks cut off after <${parsed.cutOffAfter}>, and whatever followed is missing`,
      "cut off",
    );
  }
  const nextId = opts.idFactory ?? newRecordId;
  const version = root.attr("version");
  if (root.name === "xmeml" && version !== undefined && version !== "4") {
    w.add("UNSUPPORTED_VERSION", `xmeml version "${version}" is not v4; it was read with the v4 rules`);
  }
  warnBadNumbers(root, w);
  const settings = readSettings(seq, w);
  const frame = { width: settings.width, height: settings.height };
  const files = new FileTable(root, settings.frameRate, frame, w);
  const clips = new ClipItemReader(files, settings.frameRate, frame, nextId, w);

  const tracks: Track[] = [];
  const transitions: TransitionRecord[] = [];
  for (const kind of ["video", "audio"] as const) {
    const group = path(seq, "media", kind);
    (group?.childrenNamed("track") ?? []).forEach((tn, index) => {
      const track: Track = {
        id: nextId(),
        kind,
        index,
        name: `${kind === "video" ? "V" : "A"}${index + 1}`,
        muted: flagOf(tn, "enabled") === false,
        solo: false,
        locked: flagOf(tn, "locked") === true,
      };
      tracks.push(track);
      readTrackItems(tn, track, clips, transitions, nextId, w);
    });
  }
  for (const kind of ["video", "audio"] as const) {
    if (tracks.some((t) => t.kind === kind)) continue;
    tracks.push({ id: nextId(), kind, index: 0, name: kind === "video" ? "V1" : "A1", muted: false, solo: false, locked: false });
  }
  if (clips.effectsDropped) w.add("EFFECTS_DROPPED", "effects/motion parameters beyond opacity and audio level were dropped");
  clips.linkClips();

  const markers: Marker[] = seq.childrenNamed("marker").map((m) => ({
    id: nextId(),
    frame: Math.max(0, int(m, "in", 0)),
    label: childText(m, "name") ?? "",
    color: markerColor(m.child("color")),
  }));

  // Media, in the order first met.
  const { media, locators, mediaRefs } = offlineMedia(files.used(), clips.clips);
  if (media.length) w.add("MEDIA_OFFLINE", `${media.length} media reference(s) were imported offline — relink them to their files`);

  let doc: SequenceDoc;
  try {
    doc = new SequenceDoc({ settings, tracks, clips: clips.clips, transitions, markers, mediaRefs, idFactory: opts.idFactory });
    doc.pruneInvalidTransitions();
    doc.assertInvariants();
  } catch (e) {
    const message = e instanceof Error ? e.message : String(e);
    return { error: { code: "MALFORMED", message: `the imported timeline failed its structural checks: ${message}` } };
  }
  return { doc, media, locators, name: childText(seq, "name") || "Imported Sequence", warnings: w.list };
}

/** The sequence's rate, frame size, sample rate and timecode, with defaults where they are missing or unusable. */
function readSettings(seq: XmlNode, w: ExportWarnings): SequenceSettings {
  let rate = readXmemlRate(seq);
  if (!rate) {
    w.add("RATE_ASSUMED", "the sequence declares no <rate>; 24fps was assumed rather than inheriting a clip's rate");
    rate = makeRate(24, 1);
  }
  const seqRate = rate;
  const vchar = path(seq, "media", "video", "format", "samplecharacteristics");
  const width = positive(num(vchar, "width") ?? 1920, 1920);
  const height = positive(num(vchar, "height") ?? 1080, 1080);
  const sampleRate = positive(num(path(seq, "media", "audio", "format", "samplecharacteristics"), "samplerate") ?? 48000, 48000);
  const seqTc = seq.child("timecode") ?? null;
  let dropFrame = (childText(seqTc, "displayformat") ?? "").toUpperCase() === "DF";
  const nominal = Math.round(seqRate.num / seqRate.den);
  if (dropFrame && nominal !== 30 && nominal !== 60) {
    // Drop frame exists only at 30 and 60; anything else is read as non-drop.
    w.add("UNSUPPORTED_FEATURE", `the sequence declares drop-frame timecode at ${nominal}fps — it was read as non-drop`, "dropFrame");
    dropFrame = false;
  }
  return {
    frameRate: seqRate,
    width,
    height,
    startTcFrames: Math.max(0, readTimecodeFrames(seqTc, seqRate)),
    dropFrame,
    audioSampleRate: sampleRate,
  };
}

/** A track's transition, clip and generator items in their order, each after the one before it. */
function readTrackItems(
  tn: XmlNode,
  track: Track,
  clips: ClipItemReader,
  transitions: TransitionRecord[],
  nextId: () => string,
  w: ExportWarnings,
): void {
  let prevEnd = 0;
  const items = tn.children.filter((c) => c.name === "transitionitem" || c.name === "clipitem" || c.name === "generatoritem");
  const spanAt = (i: number) => (items[i]?.name === "transitionitem" ? transitionSpan(items[i]) : null);
  items.forEach((child, i) => {
    if (child.name === "transitionitem") {
      const span = transitionSpan(child);
      if (span) {
        transitions.push({
          id: nextId(),
          trackId: track.id,
          editFrame: span.edit,
          durFrames: span.durFrames,
          kind: track.kind === "video" ? "cross-dissolve" : "audio-crossfade",
          alignment: span.alignment,
          fadeShape: "equal-power",
        });
        prevEnd = span.edit;
      }
    } else if (child.name === "clipitem") {
      prevEnd = clips.read(child, track, prevEnd, { before: spanAt(i - 1), after: spanAt(i + 1) });
    } else {
      // Generators (slugs, titles, colour mattes) have no media: they stay as a gap.
      const name = childText(child, "name") || "generator";
      w.add("GENERATOR_DROPPED", `generator item "${name}" on ${track.name} was imported as a gap`, name);
      const end = int(child, "end", -1);
      prevEnd = end >= 0 ? end : int(child, "start", prevEnd) + Math.max(1, int(child, "out", 1) - int(child, "in", 0));
    }
  });
}
