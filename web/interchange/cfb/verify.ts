// Structural check of a compound file: header fields, FAT and DIFAT counts
// against the header, every sector chain (no loops, no sector shared, no
// sector left unowned), the mini stream, and each storage's sibling tree
// (sorted in order, valid red-black colouring, every entry reached once).
// The tests run it over the writer's output, so that a fault in the writer
// shows as a failed test instead of a file other programs reject.

import * as constants from "./constants";

// Local copies of what runs per entry: loaded through a module transform (as
// in tests and benchmarks), each use of an import is a property lookup.
const {
  CFB_SIGNATURE,
  DIFSECT,
  DIR_ENTRY_SIZE,
  ENDOFCHAIN,
  FATSECT,
  FREESECT,
  HEADER_FAT_SLOTS,
  MINI_SECTOR_SIZE,
  MINI_STREAM_CUTOFF,
  NOSTREAM,
  upperUnit,
} = constants;

const MAX_REGULAR = 0xfffffffa;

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
  // The entries' fields in flat arrays; names are read from the bytes where they are needed.
  const count = dirChain.length * perSector;
  const offset = new Float64Array(count);
  const nameUnits = new Uint8Array(count);
  const type = new Uint8Array(count);
  const color = new Uint8Array(count);
  const left = new Uint32Array(count);
  const right = new Uint32Array(count);
  const child = new Uint32Array(count);
  const start = new Uint32Array(count);
  const size = new Float64Array(count);
  for (let i = 0; i < count; i++) {
    const o = at(dirChain[Math.floor(i / perSector)]) + (i % perSector) * DIR_ENTRY_SIZE;
    offset[i] = o;
    const len = u16(o + 64);
    type[i] = bytes[o + 66];
    left[i] = u32(o + 68);
    right[i] = u32(o + 72);
    child[i] = u32(o + 76);
    if (type[i] === 0) {
      if (left[i] !== NOSTREAM || right[i] !== NOSTREAM || child[i] !== NOSTREAM) {
        fail(`unused directory slot ${i} has links`);
      }
      left[i] = right[i] = child[i] = NOSTREAM;
      continue;
    }
    if (len < 2 || len > 64 || len % 2 !== 0) fail(`entry ${i}: name length ${len}`);
    if (u16(o + len - 2) !== 0) fail(`entry ${i}: name not terminated`);
    nameUnits[i] = len / 2 - 1;
    color[i] = bytes[o + 67];
    start[i] = u32(o + 116);
    size[i] = u32(o + 120) + u32(o + 124) * 0x100000000;
  }
  const nameOf = (i: number): string => {
    let name = "";
    for (let u = 0; u < nameUnits[i]; u++) name += String.fromCharCode(u16(offset[i] + u * 2));
    return name;
  };
  if (count === 0 || type[0] !== 5 || nameOf(0) !== "Root Entry") fail("entry 0 is not the root");
  const rootSize = size[0];
  const rootStart = start[0];

  // Mini FAT and mini stream.
  const miniFatCount = u32(64);
  const miniFatStart = u32(60);
  if (miniFatCount === 0 && miniFatStart !== ENDOFCHAIN) fail("first mini FAT sector set while its count is 0");
  const miniFatChain = chain(miniFatCount === 0 ? ENDOFCHAIN : miniFatStart, miniFatCount, -5, "mini FAT");
  const miniFat = new Uint32Array(miniFatChain.length * C);
  miniFatChain.forEach((s, k) => {
    for (let j = 0; j < C; j++) miniFat[k * C + j] = u32(at(s) + j * 4);
  });
  const miniStream = chain(rootSize === 0 ? ENDOFCHAIN : rootStart, Math.ceil(rootSize / S), -6, "mini stream");
  const miniSectors = rootSize / MINI_SECTOR_SIZE;
  if (!Number.isInteger(miniSectors)) fail(`mini stream size ${rootSize} is not whole mini sectors`);
  if (miniStream.length * S < rootSize) fail("mini stream shorter than the root entry's size");
  const miniOwner = new Int32Array(miniSectors).fill(-1);

  // Streams.
  for (let i = 0; i < count; i++) {
    if (type[i] !== 2) continue;
    const first = start[i];
    const bytesIn = size[i];
    if (bytesIn === 0) {
      if (first !== ENDOFCHAIN && first !== 0) fail(`stream "${nameOf(i)}": empty stream with start ${first}`);
      continue;
    }
    if (bytesIn >= MINI_STREAM_CUTOFF) {
      chain(first, Math.ceil(bytesIn / S), i, `stream "${nameOf(i)}"`);
      continue;
    }
    const want = Math.ceil(bytesIn / MINI_SECTOR_SIZE);
    let s = first;
    let got = 0;
    while (s !== ENDOFCHAIN) {
      if (s >= miniSectors) fail(`stream "${nameOf(i)}": mini sector ${s} outside the mini stream`);
      if (miniOwner[s] !== -1) fail(`stream "${nameOf(i)}": mini sector ${s} already used`);
      if (++got > want) fail(`stream "${nameOf(i)}": mini chain longer than ${want}`);
      miniOwner[s] = i;
      s = miniFat[s];
    }
    if (got !== want) fail(`stream "${nameOf(i)}": mini chain of ${got}, expected ${want}`);
  }
  for (let s = 0; s < miniSectors; s++) if (miniOwner[s] === -1) fail(`mini sector ${s} belongs to no stream`);
  for (let s = 0; s < n; s++) if (owner[s] === -1) fail(`sector ${s} belongs to nothing`);

  // Sibling trees.
  const compareNames = (i: number, j: number): number => {
    const n = nameUnits[i];
    if (n !== nameUnits[j]) return n < nameUnits[j] ? -1 : 1;
    const a = offset[i];
    const b = offset[j];
    let u = 0;
    // Names begin on 128-byte boundaries: skip the common prefix two units at a time.
    while (u + 2 <= n && dv.getUint32(a + u * 2, true) === dv.getUint32(b + u * 2, true)) u += 2;
    for (; u < n; u++) {
      const x = u16(a + u * 2);
      const y = u16(b + u * 2);
      if (x === y) continue;
      const ux = upperUnit(x);
      const uy = upperUnit(y);
      if (ux !== uy) return ux < uy ? -1 : 1;
    }
    return 0;
  };
  const seen = new Uint8Array(count);
  // Storages whose sibling trees are still to be walked.
  const storages = new Int32Array(count);
  let queued = 0;
  let prev = -1;
  // In-order walk of one sibling tree, checking order, colours and black heights; returns the black height.
  const blackHeight = (id: number, parentRed: boolean, parent: number): number => {
    if (id === NOSTREAM) return 1;
    if (id >= count || type[id] === 0) fail(`link to missing entry ${id} under "${nameOf(parent)}"`);
    if (seen[id]) fail(`entry ${id} reached twice`);
    seen[id] = 1;
    const red = color[id] === 0;
    if (red && parentRed) fail(`red entry "${nameOf(id)}" under a red parent in "${nameOf(parent)}"`);
    const l = blackHeight(left[id], red, parent);
    if (prev !== -1 && compareNames(prev, id) >= 0) fail(`"${nameOf(id)}" out of order in "${nameOf(parent)}"`);
    prev = id;
    if (type[id] === 1) storages[queued++] = id;
    else if (child[id] !== NOSTREAM) fail(`stream "${nameOf(id)}" has a child`);
    const r = blackHeight(right[id], red, parent);
    if (l !== r) fail(`unequal black heights under "${nameOf(id)}" in "${nameOf(parent)}"`);
    return l + (red ? 0 : 1);
  };
  const walkTree = (top: number, parent: number): void => {
    prev = -1;
    blackHeight(top, false, parent);
  };
  seen[0] = 1;
  if (left[0] !== NOSTREAM || right[0] !== NOSTREAM) fail("root entry has siblings");
  walkTree(child[0], 0);
  for (let k = 0; k < queued; k++) walkTree(child[storages[k]], storages[k]);
  for (let i = 0; i < count; i++) {
    if (type[i] !== 0 && !seen[i]) problems.push(`entry ${i} "${nameOf(i)}" is not reachable`);
  }
}
