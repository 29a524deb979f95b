// The tree a compound file is written from: storages holding streams.

export type CfbStorage = {
  kind: "storage";
  name: string;
  children: CfbNode[];
  clsid?: Uint8Array;
  stateBits?: number;
};

export type CfbStream = { kind: "stream"; name: string; data: Uint8Array };

export type CfbNode = CfbStorage | CfbStream;
