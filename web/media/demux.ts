// Tracks and samples of a media file, from whichever container reader fits it.
import type { ByteSource } from "./byteSource";
import type { DemuxResult } from "./demuxTypes";
import { containerError, sniffFile } from "./sniff";

/**
 * The one entry to a file's tracks and samples, whatever its container. The
 * readers load on first use: the MP4 one alone is a third of the page's code,
 * and the editor draws its first picture without either.
 */
export async function demuxFile(source: ByteSource): Promise<DemuxResult> {
  const description = await sniffFile(source);
  if (description.kind === "matroska") return (await import("./matroska")).probeMatroska(source);
  if (description.kind === "iso-bmff") return (await import("./mp4Probe")).probeMp4(source);
  throw containerError(description);
}
