// FCPXML 1.11 (1.10 for the "resolve" target): the lowest video track is the
// primary storyline, every other track is connected to it on a lane. The
// parts, each with its own state: the resources (fcpxml/resources.ts), the
// transitions' checks (fcpxml/transitions.ts), the storylines of items
// (fcpxml/storylines.ts) and their text (fcpxml/itemWriter.ts).
import { ItemWriter } from "./fcpxml/itemWriter";
import { FcpxmlResources, mediaAssets } from "./fcpxml/resources";
import { storylines } from "./fcpxml/storylines";
import { warnTransitions } from "./fcpxml/transitions";
import { warnDeliverables, warnFadeShapes } from "./common";
import { checkedFrameRate, fcpxmlTime } from "./time";
import type { WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";
import { xmlProlog, XmlOut } from "./xml";

export { attrValue, fcpxmlTimeAt } from "./fcpxml/text";

export const FCPXML_VERSION = "1.11";
export const RESOLVE_VERSION = "1.10";

function modDateOf(now: string | undefined): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})/.exec(now ?? "");
  return m ? `${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}:${m[6]} +0000` : null;
}

export function sequenceToFcpxml(input: WriterInput): WriterResult {
  const { doc } = input;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const resolve = input.target === "resolve";
  const w = new ExportWarnings();

  warnDeliverables(doc, w);
  const resources = new FcpxmlResources();
  resources.formatFor(seqRate, s.width, s.height);
  const medias = mediaAssets(input, resources, w);

  for (const t of doc.tracks) {
    if (t.locked || t.solo) w.add("TRACK_STATE_DROPPED", `track "${t.name}" is locked/soloed; FCPXML lanes have neither flag`, t.name);
  }
  if (doc.clips.some((c) => c.linkedGroupId)) {
    w.add("LINKS_DROPPED", "A/V link groups become separate lanes; relink them in the host if it matters");
  }
  warnTransitions(doc, input, medias, w);
  warnFadeShapes(
    doc.transitions,
    ["equal-power"],
    w,
    (n, shape) =>
      `${n} ${shape} audio crossfade(s) were written as "Audio Crossfade", which Final Cut plays as a +3dB fade; FCPXML states no fade shape`,
  );
  const spine = storylines(doc, medias, resources, w);

  const writer = new ItemWriter(s, seqRate, resources, resolve);
  const out = new XmlOut();
  out.raw(xmlProlog("<!DOCTYPE fcpxml>"));
  out.start("fcpxml", [["version", resolve ? RESOLVE_VERSION : FCPXML_VERSION]]).start("resources");
  resources.write(out);
  out
    .close()
    .start("library")
    .start("event", [["name", input.name]]);
  out.start("project", [
    ["name", input.name],
    ["modDate", modDateOf(input.now)],
  ]);
  out.start("sequence", [
    ["format", "r1"],
    ["duration", fcpxmlTime(doc.durationFrames(), seqRate)],
    ["tcStart", fcpxmlTime(s.startTcFrames, seqRate)],
    ["tcFormat", s.dropFrame ? "DF" : "NDF"],
    ["audioLayout", "stereo"],
    ["audioRate", `${s.audioSampleRate / 1000}k`],
  ]);
  if (spine.length === 0) out.empty("spine");
  else {
    out.start("spine");
    for (const item of spine) writer.write(out, item);
    out.close();
  }
  out.close().close().close().close().close();
  return { text: out.done(), warnings: w.list };
}
