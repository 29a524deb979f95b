// The two independent readers the tests hold our files against: the npm
// `cfb` package and Debian's python3-olefile (run in strict mode).

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createHash } from "node:crypto";
import * as CFB from "cfb";
import type { ReadNode } from "./reader";

export type StreamDigest = { size: number; sha256: string };

export function sha256(bytes: Uint8Array): string {
  return createHash("sha256").update(bytes).digest("hex");
}

/** Every stream path ("A/B/c") with its size and digest, as the npm reader sees it. */
export function npmCfbStreams(bytes: Uint8Array): Map<string, StreamDigest> {
  const file = CFB.read(bytes, { type: "buffer" });
  const out = new Map<string, StreamDigest>();
  file.FileIndex.forEach((e, i) => {
    if (e.type !== 2) return;
    const path = file.FullPaths[i].replace(/^Root Entry\//, "");
    const content = e.content ? Uint8Array.from(e.content as ArrayLike<number>) : new Uint8Array(0);
    out.set(path, { size: e.size, sha256: sha256(content.subarray(0, e.size)) });
  });
  return out;
}

/**
 * The storages and streams as the npm reader sees them, in the shape of the
 * project's own reader (without its raw directory entries), so the AAF
 * object reader can walk a file through either.
 */
export function npmCfbTree(bytes: Uint8Array): ReadNode {
  const file = CFB.read(bytes, { type: "buffer" });
  const byPath = new Map<string, ReadNode>();
  let root: ReadNode | undefined;
  file.FileIndex.forEach((e, i) => {
    const path = file.FullPaths[i].replace(/\/$/, "");
    const content = e.content ? Uint8Array.from(e.content as ArrayLike<number>).subarray(0, e.size) : new Uint8Array(0);
    const node: ReadNode = {
      name: e.name,
      type: e.type === 5 ? "root" : e.type === 1 ? "storage" : "stream",
      clsid: Uint8Array.from(Buffer.from(e.clsid ?? "", "hex")),
      entry: undefined as never,
      children: [],
      data: e.type === 2 ? content : new Uint8Array(0),
    };
    byPath.set(path, node);
    if (e.type === 5) root = node;
    else byPath.get(path.slice(0, path.lastIndexOf("/")))?.children.push(node);
  });
  if (!root) throw new Error("no root entry");
  return root;
}

const OLEFILE_SCRIPT = `
import sys, json, hashlib, olefile
out = []
for name in sys.argv[1:]:
    ole = olefile.OleFileIO(name, raise_defects=olefile.DEFECT_FATAL)
    streams = {}
    for path in ole.listdir(streams=True, storages=False):
        data = ole.openstream(path).read()
        streams["/".join(path)] = {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
    storages = ["/".join(p) for p in ole.listdir(streams=False, storages=True)]
    out.append({"issues": [str(m) for _, m in ole.parsing_issues], "streams": streams,
                "storages": storages, "root_clsid": ole.root.clsid})
    ole.close()
print(json.dumps(out))
`;

export type OlefileView = {
  issues: string[];
  streams: Record<string, StreamDigest>;
  storages: string[];
  root_clsid: string;
};

/** Reads files with olefile in one run; parsing issues are collected, not raised. */
export function olefileReadMany(files: Uint8Array[]): OlefileView[] {
  const dir = mkdtempSync(join(tmpdir(), "cfb-"));
  try {
    const paths = files.map((bytes, i) => {
      const path = join(dir, `file${i}.bin`);
      writeFileSync(path, bytes);
      return path;
    });
    const out = execFileSync("/usr/bin/python3", ["-c", OLEFILE_SCRIPT, ...paths], {
      encoding: "utf8",
      maxBuffer: 256 * 1024 * 1024,
    });
    return JSON.parse(out) as OlefileView[];
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export function olefileRead(bytes: Uint8Array): OlefileView {
  return olefileReadMany([bytes])[0];
}
