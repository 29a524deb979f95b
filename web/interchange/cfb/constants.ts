// Fixed values of the compound file format and its directory order.

export const CFB_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
export const MINI_SECTOR_SIZE = 64;
export const MINI_STREAM_CUTOFF = 4096;
export const DIR_ENTRY_SIZE = 128;
export const MAX_NAME_UNITS = 31;
export const HEADER_FAT_SLOTS = 109;
export const FREESECT = 0xffffffff;
export const ENDOFCHAIN = 0xfffffffe;
export const FATSECT = 0xfffffffd;
export const DIFSECT = 0xfffffffc;
export const NOSTREAM = 0xffffffff;

const upperCache = new Map<number, number>();

/** A name's UTF-16 unit in the directory's case folding. */
export function upperUnit(u: number): number {
  if (u < 0x80) return u >= 0x61 && u <= 0x7a ? u - 0x20 : u;
  let v = upperCache.get(u);
  if (v === undefined) {
    const up = String.fromCharCode(u).toUpperCase();
    v = up.length === 1 ? up.charCodeAt(0) : u;
    upperCache.set(u, v);
  }
  return v;
}

/** Directory order: shorter names first, then unit by unit, case folded per unit. */
export function compareCfbNames(a: string, b: string): -1 | 0 | 1 {
  if (a.length !== b.length) return a.length < b.length ? -1 : 1;
  for (let i = 0; i < a.length; i++) {
    const x = upperUnit(a.charCodeAt(i));
    const y = upperUnit(b.charCodeAt(i));
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}
