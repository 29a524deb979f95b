import type { ByteSource } from "./byteSource";
import type { DemuxResult } from "./demuxTypes";
import { probeMatroska } from "./matroska";
import { probeMp4 } from "./mp4Probe";
import { containerError, sniffFile } from "./sniff";

/** The one entry to a file's tracks and samples, whatever its container. */
export async function demuxFile(source: ByteSource): Promise<DemuxResult> {
  const description = await sniffFile(source);
  if (description.kind === "matroska") return probeMatroska(source);
  if (description.kind === "iso-bmff") return probeMp4(source);
  throw containerError(description);
}
