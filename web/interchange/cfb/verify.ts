// Structural check of a compound file: header fields, FAT and DIFAT counts
// against the header, every sector chain (no loops, no sector shared, no
// sector left unowned), the mini stream, and each storage's sibling tree
// (sorted in order, valid red-black colouring, every entry reached once).
// The writer runs it over its own output so that a fault in the writer
// surfaces as an error instead of a file other programs reject.

import {
  CFB_SIGNATURE, DIFSECT, DIR_ENTRY_SIZE, ENDOFCHAIN, FATSECT, FREESECT, HEADER_FAT_SLOTS,
  MINI_SECTOR_SIZE, MINI_STREAM_CUTOFF, NOSTREAM, compareCfbNames,
} from "./constants";

const MAX_REGULAR = 0xfffffffa;

type DirEntry = {
  name: string; type: number; color: number; left: number; right: number; child: number;
  start: number; size: number;
};

/** Returns the problems found; an empty list means the file is sound. */
export function verifyCompoundFile(bytes: Uint8Array): string[] {
  const problems: string[] = [];
  try {
    check(bytes, problems);
  } catch (e) {
    problems.push(e instanceof Error ? e.message : String(e));
  }
  return problems;
}

function check(bytes: Uint8Array, problems: string[]): void {
  const fail = (msg: string): never => {
    throw new Error(msg);
  };
  if (bytes.length < 512) fail(`file of ${bytes.length} bytes is shorter than a header`);
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (o: number) => dv.getUint16(o, true);
  const u32 = (o: number) => dv.getUint32(o, true);
  for (let i = 0; i < 8; i++) if (bytes[i] !== CFB_SIGNATURE[i]) fail("bad signature");
  const version = u16(26);
  if (version !== 3 && version !== 4) fail(`version ${version}`);
  const S = version === 4 ? 4096 : 512;
  if (u16(30) !== (version === 4 ? 12 : 9)) fail(`sector shift ${u16(30)} for version ${version}`);
  if (u16(28) !== 0xfffe) fail("byte order mark");
  if (u16(32) !== 6) fail(`mini sector shift ${u16(32)}`);
  if (u32(56) !== MINI_STREAM_CUTOFF) fail(`mini stream cutoff ${u32(56)}`);
  if (bytes.length % S !== 0) fail(`file length ${bytes.length} is not whole sectors`);
  const n = bytes.length / S - 1;
  const C = S / 4;
  const at = (sector: number) => S * (sector + 1);

  // FAT sector list from the header and the DIFAT chain.
  const I = u32(44);
  const N = u32(72);
  const fatSectors: number[] = [];
  for (let i = 0; i < HEADER_FAT_SLOTS; i++) {
    const s = u32(76 + i * 4);
    if (i < Math.min(I, HEADER_FAT_SLOTS)) fatSectors.push(s);
    else if (s !== FREESECT) fail(`header FAT slot ${i} is ${s}, expected FREESECT`);
  }
  const difat: number[] = [];
  let d = u32(68);
  if (N === 0 && d !== ENDOFCHAIN) fail("first DIFAT sector set while the DIFAT count is 0");
  while (d !== ENDOFCHAIN) {
    if (d >= n) fail(`DIFAT sector ${d} outside the file`);
    if (difat.length >= N) fail(`DIFAT chain longer than the header's ${N}`);
    difat.push(d);
    for (let j = 0; j < C - 1; j++) {
      const s = u32(at(d) + j * 4);
      if (fatSectors.length < I) fatSectors.push(s);
      else if (s !== FREESECT) fail(`DIFAT slot past the last FAT sector is ${s}`);
    }
    d = u32(at(d) + (C - 1) * 4);
  }
  if (difat.length !== N) fail(`DIFAT chain has ${difat.length} sectors, header says ${N}`);
  if (fatSectors.length !== I) fail(`${fatSectors.length} FAT sectors found, header says ${I}`);
  if (I * C < n) fail(`${I} FAT sectors cannot describe ${n} sectors`);

  const fat = new Uint32Array(I * C);
  for (let i = 0; i < I; i++) {
    const s = fatSectors[i];
    if (s >= n) fail(`FAT sector ${s} outside the file`);
    for (let j = 0; j < C; j++) fat[i * C + j] = u32(at(s) + j * 4);
  }
  const owner = new Int32Array(n).fill(-1);
  const claim = (s: number, who: number, what: string) => {
    if (owner[s] !== -1) fail(`sector ${s} used by ${what} is already used`);
    owner[s] = who;
  };
  let fatMarks = 0;
  let difMarks = 0;
  for (let s = 0; s < fat.length; s++) {
    const v = fat[s];
    if (s >= n) {
      if (v !== FREESECT) fail(`FAT entry ${s} past the end of the file is ${v}`);
      continue;
    }
    if (v === FATSECT) fatMarks++;
    else if (v === DIFSECT) difMarks++;
    else if (v !== ENDOFCHAIN && v !== FREESECT && (v > MAX_REGULAR || v >= n)) {
      fail(`FAT entry ${s} points at ${v}`);
    }
  }
  for (const s of fatSectors) {
    if (fat[s] !== FATSECT) fail(`FAT sector ${s} is not marked FATSECT`);
    claim(s, -2, "the FAT");
  }
  for (const s of difat) {
    if (fat[s] !== DIFSECT) fail(`DIFAT sector ${s} is not marked DIFSECT`);
    claim(s, -3, "the DIFAT");
  }
  if (fatMarks !== I) fail(`${fatMarks} FATSECT marks, header says ${I}`);
  if (difMarks !== N) fail(`${difMarks} DIFSECT marks, header says ${N}`);

  const chain = (start: number, count: number, who: number, what: string): number[] => {
    const out: number[] = [];
    let s = start;
    while (s !== ENDOFCHAIN) {
      if (s >= n) fail(`${what}: sector ${s} outside the file`);
      if (out.length >= count) fail(`${what}: chain longer than ${count} sectors`);
      claim(s, who, what);
      out.push(s);
      s = fat[s];
    }
    if (out.length !== count) fail(`${what}: chain of ${out.length} sectors, expected ${count}`);
    return out;
  };

  // Directory.
  const dirStart = u32(48);
  let dirCount = 0;
  for (let s = dirStart; s !== ENDOFCHAIN && dirCount <= n; s = s < n ? fat[s] : ENDOFCHAIN) dirCount++;
  if (version === 4 && u32(40) !== dirCount) fail(`header says ${u32(40)} directory sectors, chain has ${dirCount}`);
  if (version === 3 && u32(40) !== 0) fail("version 3 header with a directory sector count");
  const dirChain = chain(dirStart, dirCount, -4, "directory");
  const perSector = S / DIR_ENTRY_SIZE;
  const entries: DirEntry[] = [];
  for (let i = 0; i < dirChain.length * perSector; i++) {
    const o = at(dirChain[Math.floor(i / perSector)]) + (i % perSector) * DIR_ENTRY_SIZE;
    const len = u16(o + 64);
    const type = bytes[o + 66];
    if (type === 0) {
      if (u32(o + 68) !== NOSTREAM || u32(o + 72) !== NOSTREAM || u32(o + 76) !== NOSTREAM) {
        fail(`unused directory slot ${i} has links`);
      }
      entries.push({ name: "", type: 0, color: 0, left: NOSTREAM, right: NOSTREAM, child: NOSTREAM, start: 0, size: 0 });
      continue;
    }
    if (len < 2 || len > 64 || len % 2 !== 0) fail(`entry ${i}: name length ${len}`);
    let name = "";
    for (let u = 0; u < len / 2 - 1; u++) name += String.fromCharCode(u16(o + u * 2));
    if (u16(o + len - 2) !== 0) fail(`entry ${i}: name not terminated`);
    entries.push({
      name, type, color: bytes[o + 67], left: u32(o + 68), right: u32(o + 72), child: u32(o + 76),
      start: u32(o + 116), size: u32(o + 120) + u32(o + 124) * 0x100000000,
    });
  }
  const root = entries[0];
  if (root === undefined || root.type !== 5 || root.name !== "Root Entry") fail("entry 0 is not the root");

  // Mini FAT and mini stream.
  const miniFatCount = u32(64);
  const miniFatStart = u32(60);
  if (miniFatCount === 0 && miniFatStart !== ENDOFCHAIN) fail("first mini FAT sector set while its count is 0");
  const miniFatChain = chain(miniFatCount === 0 ? ENDOFCHAIN : miniFatStart, miniFatCount, -5, "mini FAT");
  const miniFat: number[] = [];
  for (const s of miniFatChain) for (let j = 0; j < C; j++) miniFat.push(u32(at(s) + j * 4));
  const miniStream = chain(root.size === 0 ? ENDOFCHAIN : root.start, Math.ceil(root.size / S), -6, "mini stream");
  const miniSectors = root.size / MINI_SECTOR_SIZE;
  if (!Number.isInteger(miniSectors)) fail(`mini stream size ${root.size} is not whole mini sectors`);
  if (miniStream.length * S < root.size) fail("mini stream shorter than the root entry's size");
  const miniOwner = new Int32Array(miniSectors).fill(-1);

  // Streams.
  entries.forEach((e, i) => {
    if (e.type !== 2) return;
    const what = `stream "${e.name}"`;
    if (e.size === 0) {
      if (e.start !== ENDOFCHAIN && e.start !== 0) fail(`${what}: empty stream with start ${e.start}`);
      return;
    }
    if (e.size >= MINI_STREAM_CUTOFF) {
      chain(e.start, Math.ceil(e.size / S), i, what);
      return;
    }
    const want = Math.ceil(e.size / MINI_SECTOR_SIZE);
    let s = e.start;
    let count = 0;
    while (s !== ENDOFCHAIN) {
      if (s >= miniSectors) fail(`${what}: mini sector ${s} outside the mini stream`);
      if (miniOwner[s] !== -1) fail(`${what}: mini sector ${s} already used`);
      if (++count > want) fail(`${what}: mini chain longer than ${want}`);
      miniOwner[s] = i;
      s = miniFat[s];
    }
    if (count !== want) fail(`${what}: mini chain of ${count}, expected ${want}`);
  });
  for (let s = 0; s < miniSectors; s++) if (miniOwner[s] === -1) fail(`mini sector ${s} belongs to no stream`);
  for (let s = 0; s < n; s++) if (owner[s] === -1) fail(`sector ${s} belongs to nothing`);

  // Sibling trees.
  const seen = new Uint8Array(entries.length);
  const walkTree = (top: number, parent: string): void => {
    const order: number[] = [];
    const blackHeight = (id: number, parentRed: boolean): number => {
      if (id === NOSTREAM) return 1;
      const e = entries[id];
      if (e === undefined || e.type === 0) fail(`link to missing entry ${id} under "${parent}"`);
      if (seen[id]) fail(`entry ${id} reached twice`);
      seen[id] = 1;
      const red = e.color === 0;
      if (red && parentRed) fail(`red entry "${e.name}" under a red parent in "${parent}"`);
      const l = blackHeight(e.left, red);
      order.push(id);
      const r = blackHeight(e.right, red);
      if (l !== r) fail(`unequal black heights under "${e.name}" in "${parent}"`);
      return l + (red ? 0 : 1);
    };
    blackHeight(top, false);
    for (let k = 1; k < order.length; k++) {
      if (compareCfbNames(entries[order[k - 1]].name, entries[order[k]].name) >= 0) {
        fail(`"${entries[order[k]].name}" out of order in "${parent}"`);
      }
    }
    for (const id of order) {
      const e = entries[id];
      if (e.type === 1) walkTree(e.child, e.name);
      else if (e.child !== NOSTREAM) fail(`stream "${e.name}" has a child`);
    }
  };
  seen[0] = 1;
  if (root.left !== NOSTREAM || root.right !== NOSTREAM) fail("root entry has siblings");
  walkTree(root.child, root.name);
  entries.forEach((e, i) => {
    if (e.type !== 0 && !seen[i]) problems.push(`entry ${i} "${e.name}" is not reachable`);
  });
}
