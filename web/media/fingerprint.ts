// Content identity of an imported file: its size and SHA-256 digests of its
// first MiB and last 64 KiB. Nothing between them is read, so any size costs
// the same.
import type { AssetFingerprint } from "../model/assets";
import type { ByteSource } from "./byteSource";

export type Fingerprint = AssetFingerprint;
export type FingerprintMatch = "exact" | "similar" | "different";

export const HEAD_BYTES = 1_048_576;
export const TAIL_BYTES = 65_536;

/** Records registered without reading the file carry this; `bytes` 0 means "none". */
export const EMPTY_FINGERPRINT: Fingerprint = { v: 1, bytes: 0, headHash: "", tailHash: "" };

function hex(digest: ArrayBuffer): string {
  let out = "";
  for (const b of new Uint8Array(digest)) out += b.toString(16).padStart(2, "0");
  return out;
}

export async function fingerprintFile(source: ByteSource): Promise<Fingerprint> {
  const size = source.size;
  const headEnd = Math.min(HEAD_BYTES, size);
  const tailStart = Math.max(0, size - TAIL_BYTES);
  const [head, tail] = await Promise.all([source.slice(0, headEnd).arrayBuffer(), source.slice(tailStart, size).arrayBuffer()]);
  const [headDigest, tailDigest] = await Promise.all([crypto.subtle.digest("SHA-256", head), crypto.subtle.digest("SHA-256", tail)]);
  return { v: 1, bytes: size, headHash: hex(headDigest), tailHash: hex(tailDigest) };
}

export function assetIdOf(fingerprint: Fingerprint): string {
  return `${fingerprint.bytes}-${fingerprint.headHash.slice(0, 16).toLowerCase()}`;
}

export function compareFingerprints(a: Fingerprint, b: Fingerprint): FingerprintMatch {
  if (a.bytes !== b.bytes) return "different";
  return a.headHash === b.headHash && a.tailHash === b.tailHash ? "exact" : "similar";
}

export function hasFingerprint(fingerprint: Fingerprint): boolean {
  return fingerprint.bytes !== 0;
}
