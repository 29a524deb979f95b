import { describe, expect, it } from "vitest";
import { sequenceToAaf } from "./writer";
import { aafClassDefinitions, aafTypeDefinitions, buildMetaDictionary } from "./metaDictionary";
import { CLASS, type AafPropertyRow } from "./metaClasses";
import type { AafTypeRow } from "./metaTypes";
import { aafObjectStorage } from "./storage";
import {
  auid,
  auidText,
  items,
  readAafFile,
  readAafFileWithCfb,
  readObject,
  str,
  u16,
  u8,
  utf16,
  weak,
  type ReadObject,
} from "./testing/aafReader";
import { smallInput } from "./testing/fixtures";
import type { CfbStorage } from "../cfb/writer";
import type { ReadNode } from "../cfb/testing/reader";

const classes = new Map(aafClassDefinitions.map((c) => [c.auid, c]));
const types = new Map(aafTypeDefinitions.map((t) => [t.auid, t]));

/** Every property a class has, its own and its ancestors'. */
function propsOf(classAuid: string): Map<number, AafPropertyRow> {
  const out = new Map<number, AafPropertyRow>();
  for (let c = classes.get(classAuid); c; c = c.parent === c.auid ? undefined : classes.get(c.parent)) {
    for (const p of c.props) out.set(p.pid, p);
  }
  return out;
}

/** The stored form a property of this type must have. */
function formFor(type: AafTypeRow): number {
  if (type.kind === "strongRef") return 0x22;
  if (type.kind === "weakRef") return 0x02;
  if (type.kind === "set" || type.kind === "varArray") {
    const el = types.get(type.element)!;
    if (el.kind === "strongRef") return type.kind === "set" ? 0x3a : 0x32;
    if (el.kind === "weakRef") return type.kind === "set" ? 0x1a : 0x12;
  }
  return 0x82;
}

function* walk(o: ReadObject): Generator<ReadObject> {
  yield o;
  for (const p of o.props.values()) {
    if (p.child) yield* walk(p.child);
    for (const i of p.items ?? []) yield* walk(i);
  }
}

describe("meta-dictionary", () => {
  // The small sequence holds every kind of object the writer makes.
  const files = [readAafFile(sequenceToAaf(smallInput()).bytes)];

  it("describes every object the writer stores: its class, each property and its stored form, and the required ones", () => {
    const seen = new Set<string>();
    for (const f of files) {
      for (const o of [...walk(f.header), ...walk(f.meta)]) {
        const cls = classes.get(o.classAuid);
        expect(cls, `class ${o.classAuid} of ${o.storage}`).toBeDefined();
        expect(cls!.concrete, `${cls!.name} is concrete`).toBe(true);
        seen.add(cls!.name);
        const described = propsOf(o.classAuid);
        for (const p of o.props.values()) {
          const row = described.get(p.pid);
          expect(row, `0x${p.pid.toString(16)} on ${cls!.name}`).toBeDefined();
          const type = types.get(row!.type);
          expect(type, `type of ${row!.name}`).toBeDefined();
          expect(p.form, `${cls!.name}.${row!.name}`).toBe(formFor(type!));
        }
        for (const row of described.values()) {
          if (!row.optional && row.pid !== 0x0101) expect(o.props.has(row.pid), `${cls!.name} lacks ${row.name}`).toBe(true);
        }
      }
    }
    expect([...seen].sort()).toEqual(
      [
        "CDCIDescriptor",
        "ClassDefinition",
        "CompositionMob",
        "ContentStorage",
        "DataDefinition",
        "Dictionary",
        "Filler",
        "Header",
        "Identification",
        "ImportDescriptor",
        "MasterMob",
        "MetaDictionary",
        "NetworkLocator",
        "OperationDefinition",
        "OperationGroup",
        "PCMDescriptor",
        "PropertyDefinition",
        "Sequence",
        "SourceClip",
        "SourceMob",
        "Timecode",
        "TimelineMobSlot",
        "Transition",
        "TypeDefinitionEnumeration",
        "TypeDefinitionFixedArray",
        "TypeDefinitionInteger",
        "TypeDefinitionRecord",
        "TypeDefinitionRename",
        "TypeDefinitionSet",
        "TypeDefinitionStream",
        "TypeDefinitionStrongObjectReference",
        "TypeDefinitionString",
        "TypeDefinitionVariableArray",
        "TypeDefinitionWeakObjectReference",
        "TypeDefinitionCharacter",
        "TypeDefinitionExtendibleEnumeration",
        "TypeDefinitionIndirect",
        "TypeDefinitionOpaque",
      ].sort(),
    );
  });

  it("resolves every weak reference in the file to an object of its target set", () => {
    const f = files[0];
    const metaItems = (pid: number) => f.meta.props.get(pid)!.items!;
    const dict = f.header.props.get(0x3b04)!.child!;
    const targets: Array<Set<string>> = [
      new Set(metaItems(3).map((o) => auid(o, 5))),
      new Set(metaItems(4).map((o) => auid(o, 5))),
      new Set(dict.props.get(0x2605)!.items!.map((o) => auid(o, 0x1b01))),
      new Set(dict.props.get(0x2603)!.items!.map((o) => auid(o, 0x1b01))),
    ];
    let count = 0;
    for (const o of [...walk(f.header), ...walk(f.meta)]) {
      for (const p of o.props.values()) {
        if (p.form === 0x02) {
          const [tag, key] = weak(o, p.pid);
          expect(p.value.subarray(2, 5)).toEqual(Uint8Array.from([5, 0, 16]));
          expect(targets[tag].has(key), `${o.storage} 0x${p.pid.toString(16)} -> ${key}`).toBe(true);
          count++;
        }
        if (p.form === 0x12) {
          const idx = p.index!;
          const dv = new DataView(idx.buffer, idx.byteOffset);
          const n = dv.getUint32(0, true);
          const tag = dv.getUint16(4, true);
          expect([dv.getUint16(6, true), idx[8], idx.length]).toEqual([5, 16, 9 + 16 * n]);
          for (let k = 0; k < n; k++) expect(targets[tag].has(auidText(idx.subarray(9 + 16 * k, 25 + 16 * k)))).toBe(true);
        }
      }
    }
    expect(count).toBeGreaterThan(100);
  });

  it("loads whole in a reader that knows only the baseline meta-classes, through either compound-file reader", () => {
    const bytes = sequenceToAaf(smallInput()).bytes;
    const known = new Set(
      Object.entries(CLASS)
        .filter(([k]) => k.startsWith("TypeDefinition"))
        .map(([, v]) => v),
    );
    for (const read of [readAafFile, readAafFileWithCfb]) {
      const f = read(bytes);
      const classObjs = new Map(items(f.meta, 3).map((o) => [auid(o, 5), o]));
      const typeObjs = new Map(items(f.meta, 4).map((o) => [auid(o, 5), o]));
      // What each definition needs loaded first: a class its parent and its
      // properties' types, a type the types and classes it is built on.
      const needs = new Map<string, string[]>();
      for (const [id, o] of classObjs) {
        needs.set(id, [weak(o, 8)[1], ...(o.props.has(9) ? items(o, 9).map((p) => auid(p, 11)) : [])]);
      }
      for (const [id, o] of typeObjs) {
        const refs = [17, 18, 20, 23, 25, 26, 27, 30].filter((pid) => o.props.has(pid)).map((pid) => weak(o, pid)[1]);
        if (o.props.has(28)) {
          const idx = o.props.get(28)!.index!;
          for (let k = 0; k < idx[0]; k++) refs.push(auidText(idx.subarray(9 + 16 * k, 25 + 16 * k)));
        }
        needs.set(id, refs);
      }
      // Everything fails that is of an unknown meta-class or needs what is missing or fails.
      const failed = new Set([...typeObjs].filter(([, o]) => !known.has(o.classAuid)).map(([id]) => id));
      for (let grew = true; grew;) {
        grew = false;
        for (const [id, refs] of needs) {
          if (failed.has(id) || refs.every((r) => needs.has(r) && !failed.has(r))) continue;
          failed.add(id);
          grew = true;
        }
      }
      const name = (id: string) => str((classObjs.get(id) ?? typeObjs.get(id))!, 6);
      expect([...failed].map(name)).toEqual([]);
    }
  });

  it("stores only the definitions something stored needs, and all of those", () => {
    for (const read of [readAafFile, readAafFileWithCfb]) {
      const f = read(sequenceToAaf(smallInput()).bytes);
      const classObjs = new Map(items(f.meta, 3).map((o) => [auid(o, 5), o]));
      const typeObjs = new Map(items(f.meta, 4).map((o) => [auid(o, 5), o]));
      const ownProps = (id: string) => (classObjs.get(id)?.props.has(9) ? items(classObjs.get(id)!, 9) : []);
      const needed = new Set<string>();
      const neededProps = new Set<ReadObject>();
      const undescribed: string[] = [];
      // A definition needs its own object stored; a class also the properties
      // the object model gives it (local ids below 0x8000), whose types it names.
      const needDef = (id: string) => {
        if (needed.has(id)) return;
        needed.add(id);
        const o = classObjs.get(id) ?? typeObjs.get(id);
        if (!o) return void undescribed.push(id);
        needObject(o);
        for (const p of ownProps(id)) if (u16(p, 13) < 0x8000) needProp(p);
      };
      const needProp = (p: ReadObject) => {
        if (neededProps.has(p)) return;
        neededProps.add(p);
        needObject(p);
        needDef(auid(p, 11));
      };
      // An object needs its class, the definition of each property it carries
      // and every definition it refers to.
      const needObject = (o: ReadObject) => {
        needDef(o.classAuid);
        for (const p of o.props.values()) {
          let def: ReadObject | undefined;
          for (let c = o.classAuid; !def && classObjs.has(c);) {
            def = ownProps(c).find((x) => u16(x, 13) === p.pid);
            const parent = weak(classObjs.get(c)!, 8)[1];
            if (parent === c) break;
            c = parent;
          }
          if (def) needProp(def);
          else undescribed.push(`${str(classObjs.get(o.classAuid) ?? o, 6)} 0x${p.pid.toString(16)}`);
          if (p.form === 0x02 && weak(o, p.pid)[0] <= 1) needDef(weak(o, p.pid)[1]);
          if (p.form === 0x12) {
            const idx = p.index!;
            for (let k = 0; k < idx[0]; k++) needDef(auidText(idx.subarray(9 + 16 * k, 25 + 16 * k)));
          }
        }
      };
      // The file root's two properties: the meta-dictionary and the Header.
      needDef("05022700-0000-0000-060e-2b3401040101");
      needDef("05022800-0000-0000-060e-2b3401040101");
      needObject(f.meta);
      for (const o of walk(f.header)) needObject(o);
      // The extension properties a common reader asks for by name on every component and track slot.
      for (const [cls, name] of [
        [CLASS.Component, "ComponentAttributeList"],
        [CLASS.TimelineMobSlot, "TimelineMobAttributeList"],
      ]) {
        const p = ownProps(cls).find((x) => str(x, 6) === name);
        expect(p, name).toBeDefined();
        needProp(p!);
      }
      expect(undescribed).toEqual([]);
      const unneeded = [
        ...[...classObjs, ...typeObjs].filter(([id]) => !needed.has(id)).map(([, o]) => str(o, 6)),
        ...[...classObjs.values()].flatMap((c) =>
          (c.props.has(9) ? items(c, 9) : []).filter((p) => !neededProps.has(p)).map((p) => `${str(c, 6)}.${str(p, 6)}`),
        ),
      ];
      expect(unneeded).toEqual([]);
      // Of the object model's extension definitions only those two are stored, at their fixed local ids.
      expect(
        [...classObjs.values()].flatMap((c) =>
          (c.props.has(9) ? items(c, 9) : []).filter((p) => u16(p, 13) >= 0x8000).map((p) => [str(p, 6), u16(p, 13)]),
        ),
      ).toEqual([
        ["ComponentAttributeList", 0xff97],
        ["TimelineMobAttributeList", 0xff8a],
      ]);
    }
  });

  it("keeps its tables closed: parents, property types, element types and referenced classes all exist", () => {
    for (const c of aafClassDefinitions) {
      expect(classes.has(c.parent), `${c.name} parent`).toBe(true);
      const pids = new Set<number>();
      for (const p of propsOf(c.auid).values()) expect(types.has(p.type), `${c.name}.${p.name} type ${p.type}`).toBe(true);
      for (const p of c.props) {
        expect(pids.has(p.pid)).toBe(false);
        pids.add(p.pid);
      }
    }
    const refs = (t: AafTypeRow): string[] => {
      switch (t.kind) {
        case "rename":
        case "enum":
          return [t.base];
        case "record":
          return t.members.map(([, m]) => m);
        case "fixedArray":
        case "varArray":
        case "set":
        case "string":
          return [t.element];
        default:
          return [];
      }
    };
    for (const t of aafTypeDefinitions) {
      for (const r of refs(t)) expect(types.has(r), `${t.name} uses ${r}`).toBe(true);
      if (t.kind === "strongRef" || t.kind === "weakRef") expect(classes.has(t.refClass), `${t.name} class`).toBe(true);
    }
    expect(new Set(aafClassDefinitions.map((c) => c.auid)).size).toBe(aafClassDefinitions.length);
    expect(new Set(aafTypeDefinitions.map((t) => t.auid)).size).toBe(aafTypeDefinitions.length);
    const allProps = aafClassDefinitions.flatMap((c) => c.props.map((p) => p.auid));
    expect(new Set(allProps).size).toBe(allProps.length);
  });

  it("stores the rows the object model fixes", () => {
    const stored = readObject(storageNode(aafObjectStorage("MetaDictionary-1", buildMetaDictionary())));
    const classObjs = stored.props.get(3)!.items!;
    const byName = new Map(classObjs.map((o) => [str(o, 6), o]));
    const io = byName.get("InterchangeObject")!;
    expect([auid(io, 5), weak(io, 8), u8(io, 10)]).toEqual([
      "0d010101-0101-0100-060e-2b3402060101",
      [0, "0d010101-0101-0100-060e-2b3402060101"],
      0,
    ]);
    expect(io.props.get(9)!.items!.map((p) => [str(p, 6), u16(p, 13), u8(p, 12)])).toEqual([
      ["ObjClass", 0x101, 0],
      ["Generation", 0x102, 1],
    ]);
    const sc = byName.get("SourceClip")!;
    expect([auid(sc, 5), weak(sc, 8)[1], u8(sc, 10)]).toEqual([CLASS.SourceClip, CLASS.SourceReference, 1]);
    expect(sc.props.get(9)!.items!.map((p) => u16(p, 13))).toContain(0x1201);
    expect(weak(byName.get("MetaDictionary")!, 8)[1]).toBe(CLASS.MetaDictionary);
    // The set index keys each class by its AUID under key property 5.
    const idx = stored.props.get(3)!.index!;
    expect(Array.from(idx.subarray(12, 15))).toEqual([5, 0, 16]);
    const typeObjs = stored.props.get(4)!.items!;
    const t = new Map(typeObjs.map((o) => [str(o, 6), o]));
    expect([auid(t.get("aafUInt8")!, 5), u8(t.get("aafUInt8")!, 15), u8(t.get("aafUInt8")!, 16)]).toEqual([
      "01010100-0000-0000-060e-2b3401040101",
      1,
      0,
    ]);
    const bool = t.get("Boolean")!;
    expect([auid(bool, 5), weak(bool, 20)[1], utf16(bool.props.get(21)!.value)]).toEqual([
      "01040100-0000-0000-060e-2b3401040101",
      "01010100-0000-0000-060e-2b3401040101",
      "False",
    ]);
    expect(Buffer.from(bool.props.get(22)!.value).toString("hex")).toBe("0000000000000000" + "0100000000000000");
    const au = t.get("AUID")!;
    expect(utf16(au.props.get(29)!.value)).toBe("Data1");
    expect(au.props.get(28)!.form).toBe(0x12);
    expect(auidText(t.get("ClassDefinitionWeakReference")!.props.get(19)!.value.subarray(16, 32))).toBe(
      "06010107-0700-0000-060e-2b3401010102",
    );
    // Stored in table order.
    const storedTypes = items(stored, 4).map((o) => str(o, 6));
    expect(storedTypes).toEqual(aafTypeDefinitions.map((x) => x.name).filter((n) => storedTypes.includes(n)));
    const storedClasses = classObjs.map((o) => str(o, 6));
    expect(storedClasses).toEqual(aafClassDefinitions.map((x) => x.name).filter((n) => storedClasses.includes(n)));
    // Extension rows of the table, which nothing the writer stores uses.
    const row = (name: string) => aafClassDefinitions.find((c) => c.name === name)!;
    const gc = row("TypeDefinitionGenericCharacter");
    expect([gc.auid, gc.parent]).toEqual(["0e040101-0000-0000-060e-2b3402060101", CLASS.TypeDefinition]);
    expect(gc.props.map((p) => [p.name, p.pid, p.type])).toEqual([["CharacterSize", 0xffbc, "01010100-0000-0000-060e-2b3401040101"]]);
    const mobRef = row("Avid MC Mob Reference");
    expect(mobRef.auid).toBe("6619f8e0-fe77-11d3-a084-006094eb75cb");
    expect(mobRef.props.map((p) => [p.name, p.pid]).sort()).toEqual([
      ["Mob Reference MobID", 0xff5b],
      ["Mob Reference Position", 0xff5a],
    ]);
    expect(sc.props.get(9)!.items!.map((p) => u16(p, 13))).toEqual(expect.arrayContaining([0x1201, 0x1202, 0x1203]));
    const md = byName
      .get("MetaDictionary")!
      .props.get(9)!
      .items!.map((p) => [u16(p, 13), u8(p, 12)]);
    expect(md.sort()).toEqual([
      [3, 1],
      [4, 1],
    ]);
  });

  it("holds the whole object model: every class, property and type", () => {
    const props = aafClassDefinitions.flatMap((c) => c.props);
    const kinds: Record<string, number> = {};
    for (const t of aafTypeDefinitions) kinds[t.kind] = (kinds[t.kind] ?? 0) + 1;
    expect([aafClassDefinitions.length, props.length, aafTypeDefinitions.length]).toEqual([118, 477, 188]);
    expect(kinds).toEqual({
      int: 8,
      rename: 4,
      record: 14,
      fixedArray: 13,
      enum: 31,
      char: 1,
      string: 2,
      genericChar: 1,
      extenum: 6,
      varArray: 35,
      set: 21,
      stream: 1,
      indirect: 1,
      opaque: 1,
      weakRef: 11,
      strongRef: 38,
    });
    const ext = props.filter((p) => p.pid >= 0xff5a);
    expect(ext.length).toBe(165);
    expect(Math.max(...ext.map((p) => p.pid))).toBeLessThanOrEqual(0xffff);
    expect(aafClassDefinitions.filter((c) => c.name.startsWith("Avid")).map((c) => c.name)).toEqual([
      "AvidTrackManTrackerDataClass",
      "AvidTrackManTrackedParamClass",
      "Avid MC Mob Reference",
    ]);
    expect(aafClassDefinitions.slice(0, 4).map((c) => c.name)).toEqual(["InterchangeObject", "Component", "Segment", "EdgeCode"]);
    // The type table in its published order.
    const typeNames = aafTypeDefinitions.map((t) => t.name);
    expect(typeNames.slice(0, 3)).toEqual(["aafUInt8", "aafUInt16", "aafUInt32"]);
    expect(typeNames.slice(12, 21)).toEqual([
      "AUID",
      "MobIDType",
      "aafUUID",
      "Boolean",
      "aafCharacter",
      "aafString",
      "aafChar",
      "aafISO7",
      "ProductReleaseType",
    ]);
    expect(typeNames.slice(typeNames.indexOf("Rational"), typeNames.indexOf("Rational") + 3)).toEqual([
      "Rational",
      "ProductVersion",
      "VersionType",
    ]);
    expect(
      typeNames.slice(typeNames.indexOf("PropertyDefinitionWeakReference"), typeNames.indexOf("PropertyDefinitionWeakReference") + 3),
    ).toEqual(["PropertyDefinitionWeakReference", "kAAFTypeID_ContentStorageStrongReference", "kAAFTypeID_DictionaryStrongReference"]);
    expect(typeNames.slice(typeNames.indexOf("HeaderStrongRefence") - 1, typeNames.indexOf("HeaderStrongRefence") + 2)).toEqual([
      "MetaDictionaryStrongReference",
      "HeaderStrongRefence",
      "kAAFTypeID_DataDefinitionWeakReferenceSet",
    ]);
    expect(typeNames.slice(-24, -21)).toEqual(["AvidGlobalKeyFrame", "AvidEssenceElementSizeKind", "AvidManifestElement"]);
    expect(typeNames.at(-1)).toBe("AvidStrongReference");
  });
});

/** A storage tree as the tests' compound-file reader would return it. */
function storageNode(s: CfbStorage): ReadNode {
  return {
    name: s.name,
    type: "storage",
    clsid: s.clsid ?? new Uint8Array(16),
    entry: undefined as never,
    data: new Uint8Array(0),
    children: s.children.map((c) =>
      c.kind === "storage"
        ? storageNode(c)
        : {
            name: c.name,
            type: "stream",
            clsid: new Uint8Array(16),
            entry: undefined as never,
            children: [],
            data: c.data,
          },
    ),
  };
}
