// The shapes of the mp4box objects the MP4 reader uses.
import type { DataStream } from "mp4box";

// The parts of mp4box's boxes this probe reads. Everything is optional because
// a damaged moov can leave any of them out.
export interface Mp4Sample {
  offset: number;
  size: number;
  cts: number;
  dts: number;
  duration: number;
  is_sync: boolean;
  timescale?: number;
}

export interface Mp4Box {
  type?: string;
  write?(stream: DataStream): void;
}

export interface Mp4SampleDescription extends Mp4Box {
  type: string;
  width?: number;
  height?: number;
  data?: Uint8Array;
  avcC?: Mp4Box;
  hvcC?: Mp4Box;
  vpcC?: Mp4Box;
  av1C?: Mp4Box;
  pasp?: { hSpacing?: number; vSpacing?: number };
  esds?: { esd?: Mp4Descriptor };
  isVideo?(): boolean;
  isAudio?(): boolean;
  getCodec?(): string;
  getSampleRate?(): number | string;
  getChannelCount?(): number | string;
}

export interface Mp4Descriptor {
  data?: Uint8Array;
  findDescriptor?(tag: number): Mp4Descriptor | undefined;
}

export interface Mp4Trak {
  tkhd?: { track_id?: number; matrix?: ArrayLike<number>; width?: number; height?: number };
  mdia?: {
    hdlr?: { handler?: string };
    mdhd?: { timescale?: number };
    minf?: { stbl?: { stsd?: { entries?: Mp4SampleDescription[] } } };
  };
  edts?: { elst?: { entries?: Array<{ media_time: number }> } };
  samples?: Mp4Sample[];
}
