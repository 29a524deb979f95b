// The meta-dictionary object: one ClassDefinition per class row (with its
// PropertyDefinitions) and one TypeDefinition per type row.

import {
  encAuidArray,
  encBoolean,
  encInt64,
  encString,
  encStringArray,
  encUInt16,
  encUInt32,
  encUInt8,
  auidBytes,
  ByteWriter,
} from "./encode";
import { aafClassDefinitions, CLASS, type AafClassRow, type AafPropertyRow } from "./metaClasses";
import { aafTypeDefinitions, type AafTypeRow } from "./metaTypes";
import type { CfbTree } from "../cfb/tree";
import {
  AafEncoder,
  encodeObject,
  META_DICTIONARY_STORAGE,
  TAG_CLASS_DEFS,
  TAG_TYPE_DEFS,
  type AafObject,
  type AafProperty,
  type AafRef,
} from "./storage";

export { aafClassDefinitions, aafTypeDefinitions };

/** Local ids of the meta-model's own properties. */
export const META_PID = {
  ClassDefinitions: 3,
  TypeDefinitions: 4,
  AUID: 5,
  Name: 6,
  ParentClass: 8,
  Properties: 9,
  IsConcrete: 10,
  Type: 11,
  IsOptional: 12,
  LocalIdentification: 13,
  IsUniqueIdentifier: 14,
  IntSize: 15,
  IntSigned: 16,
  StrongRefType: 17,
  WeakRefType: 18,
  WeakRefTargetSet: 19,
  EnumType: 20,
  EnumNames: 21,
  EnumValues: 22,
  FixedType: 23,
  FixedCount: 24,
  VarType: 25,
  SetType: 26,
  StringType: 27,
  RecordTypes: 28,
  RecordNames: 29,
  RenameType: 30,
  ExtEnumNames: 31,
  ExtEnumValues: 32,
} as const;

const CHARACTER_SIZE_PID = 0xffbc;

const TYPE_CLASS: Record<AafTypeRow["kind"], string> = {
  int: CLASS.TypeDefinitionInteger,
  strongRef: CLASS.TypeDefinitionStrongObjectReference,
  weakRef: CLASS.TypeDefinitionWeakObjectReference,
  enum: CLASS.TypeDefinitionEnumeration,
  fixedArray: CLASS.TypeDefinitionFixedArray,
  varArray: CLASS.TypeDefinitionVariableArray,
  set: CLASS.TypeDefinitionSet,
  string: CLASS.TypeDefinitionString,
  stream: CLASS.TypeDefinitionStream,
  record: CLASS.TypeDefinitionRecord,
  rename: CLASS.TypeDefinitionRename,
  extenum: CLASS.TypeDefinitionExtendibleEnumeration,
  indirect: CLASS.TypeDefinitionIndirect,
  opaque: CLASS.TypeDefinitionOpaque,
  char: CLASS.TypeDefinitionCharacter,
  genericChar: "0e040101-0000-0000-060e-2b3402060101",
};

const data = (d: Uint8Array): AafProperty => ({ form: "data", data: d });
const classRef = (key: string): AafProperty => ({ form: "weakRef", index: TAG_CLASS_DEFS, key });
const typeRef = (key: string): AafProperty => ({ form: "weakRef", index: TAG_TYPE_DEFS, key });

function propertyObject(row: AafPropertyRow): AafObject {
  const M = META_PID;
  return {
    classAuid: CLASS.PropertyDefinition,
    props: new Map<number, AafProperty>([
      [M.Name, data(encString(row.name))],
      [M.IsOptional, data(encBoolean(row.optional))],
      [M.IsUniqueIdentifier, data(encBoolean(row.unique))],
      [M.LocalIdentification, data(encUInt16(row.pid))],
      [M.AUID, data(auidBytes(row.auid))],
      [M.Type, data(auidBytes(row.type))],
    ]),
  };
}

function classObject(row: AafClassRow): AafObject {
  const M = META_PID;
  const props = new Map<number, AafProperty>([
    [M.Name, data(encString(row.name))],
    [M.AUID, data(auidBytes(row.auid))],
    [M.IsConcrete, data(encBoolean(row.concrete))],
    [M.ParentClass, classRef(row.parent)],
  ]);
  if (row.props.length > 0) {
    props.set(M.Properties, {
      form: "strongSet",
      name: "Properties",
      keyPid: M.AUID,
      items: row.props.map(propertyObject),
      keys: row.props.map((x) => auidBytes(x.auid)),
    });
  }
  return { classAuid: CLASS.ClassDefinition, props };
}

function typeObject(row: AafTypeRow): AafObject {
  const M = META_PID;
  const props = new Map<number, AafProperty>([
    [M.Name, data(encString(row.name))],
    [M.AUID, data(auidBytes(row.auid))],
  ]);
  switch (row.kind) {
    case "int":
      props.set(M.IntSize, data(encUInt8(row.size)));
      props.set(M.IntSigned, data(encBoolean(row.signed)));
      break;
    case "strongRef":
      props.set(M.StrongRefType, classRef(row.refClass));
      break;
    case "weakRef":
      props.set(M.WeakRefType, classRef(row.refClass));
      props.set(M.WeakRefTargetSet, data(encAuidArray(row.targetSet)));
      break;
    case "enum": {
      props.set(M.EnumType, typeRef(row.base));
      props.set(M.EnumNames, data(encStringArray(row.elements.map(([, n]) => n))));
      const w = new ByteWriter();
      for (const [v] of row.elements) w.bytes(encInt64(v));
      props.set(M.EnumValues, data(w.done()));
      break;
    }
    case "fixedArray":
      props.set(M.FixedType, typeRef(row.element));
      props.set(M.FixedCount, data(encUInt32(row.count)));
      break;
    case "varArray":
      props.set(M.VarType, typeRef(row.element));
      break;
    case "set":
      props.set(M.SetType, typeRef(row.element));
      break;
    case "string":
      props.set(M.StringType, typeRef(row.element));
      break;
    case "record":
      props.set(M.RecordNames, data(encStringArray(row.members.map(([n]) => n))));
      props.set(M.RecordTypes, { form: "weakVector", name: "MemberTypes", index: TAG_TYPE_DEFS, keys: row.members.map(([, ty]) => ty) });
      break;
    case "rename":
      props.set(M.RenameType, typeRef(row.base));
      break;
    case "extenum":
      props.set(M.ExtEnumNames, data(encStringArray(row.elements.map(([, n]) => n))));
      props.set(M.ExtEnumValues, data(encAuidArray(row.elements.map(([a]) => a))));
      break;
    case "genericChar":
      props.set(CHARACTER_SIZE_PID, data(encUInt8(row.size)));
      break;
    case "stream":
    case "indirect":
    case "opaque":
    case "char":
      break;
  }
  return { classAuid: TYPE_CLASS[row.kind], props };
}

/** The classes of the objects the writer stores, besides the meta-dictionary's own. */
export const WRITTEN_CLASSES: readonly string[] = [
  CLASS.Header,
  CLASS.Identification,
  CLASS.Dictionary,
  CLASS.DataDefinition,
  CLASS.OperationDefinition,
  CLASS.ContentStorage,
  CLASS.CompositionMob,
  CLASS.MasterMob,
  CLASS.SourceMob,
  CLASS.TimelineMobSlot,
  CLASS.Timecode,
  CLASS.SourceClip,
  CLASS.Filler,
  CLASS.Sequence,
  CLASS.Transition,
  CLASS.OperationGroup,
  CLASS.CDCIDescriptor,
  CLASS.PCMDescriptor,
  CLASS.ImportDescriptor,
  CLASS.NetworkLocator,
];

/** The types of the file root's two properties, the meta-dictionary and the Header. */
const ROOT_PROPERTY_TYPES = ["05022700-0000-0000-060e-2b3401040101", "05022800-0000-0000-060e-2b3401040101"];

/**
 * Local ids below this are the object model's own and fixed; a property
 * with a higher one is an extension, which only its own definition describes.
 */
const FIRST_DYNAMIC_PID = 0x8000;

/**
 * Extension properties a common reader looks up by name on every component
 * and every track slot. Nothing carries them, but without their definitions
 * it warns once for each object it reads.
 */
const ASKED_FOR_BY_NAME: ReadonlyArray<readonly [string, string]> = [
  [CLASS.Component, "ComponentAttributeList"],
  [CLASS.TimelineMobSlot, "TimelineMobAttributeList"],
];

function typeRefsOf(t: AafTypeRow): string[] {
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
    case "strongRef":
    case "weakRef":
      return [t.refClass];
    default:
      return [];
  }
}

/**
 * The class and type rows to store: only what the stored objects need, all
 * the way down. An object needs its class; a class its parent and its
 * properties' types; a type its meta-class and the types and classes it is
 * built on. A class keeps the properties the object model gives it, and of
 * its extension properties only those something stored carries or a common
 * reader asks for by name: readers that know only the baseline model report
 * every extension definition they cannot place, used or not.
 */
export function storedDefinitions(written: Iterable<string> = WRITTEN_CLASSES): { classes: AafClassRow[]; types: AafTypeRow[] } {
  const classes = new Map(aafClassDefinitions.map((c) => [c.auid, c]));
  const types = new Map(aafTypeDefinitions.map((t) => [t.auid, t]));
  // Extension properties something stored carries, or a reader asks for, per class.
  const carried = new Map<string, Set<number>>();
  for (const [classAuid, name] of ASKED_FOR_BY_NAME) {
    const p = classes.get(classAuid)?.props.find((x) => x.name === name);
    if (p) carried.set(classAuid, new Set([...(carried.get(classAuid) ?? []), p.pid]));
  }
  const carries = (classAuid: string, pid: number) => carried.get(classAuid)?.has(pid) === true;
  const keeps = (c: AafClassRow, p: AafPropertyRow) => p.pid < FIRST_DYNAMIC_PID || carries(c.auid, p.pid);
  const needed = new Set<string>();
  const work = [...written, CLASS.MetaDictionary, CLASS.ClassDefinition, CLASS.PropertyDefinition, ...ROOT_PROPERTY_TYPES];
  while (work.length > 0) {
    const auid = work.pop()!;
    if (needed.has(auid)) continue;
    needed.add(auid);
    const c = classes.get(auid);
    if (c) {
      work.push(c.parent);
      for (const p of c.props) if (keeps(c, p)) work.push(p.type);
    }
    const t = types.get(auid);
    if (t) {
      const meta = TYPE_CLASS[t.kind];
      work.push(meta, ...typeRefsOf(t));
      if (t.kind === "genericChar") {
        // Its size is an extension property of its meta-class.
        let set = carried.get(meta);
        if (!set) carried.set(meta, (set = new Set()));
        set.add(CHARACTER_SIZE_PID);
        const size = classes.get(meta)?.props.find((p) => p.pid === CHARACTER_SIZE_PID);
        if (size) work.push(size.type);
      }
    }
  }
  return {
    classes: aafClassDefinitions
      .filter((c) => needed.has(c.auid))
      .map((c) => (c.props.every((p) => keeps(c, p)) ? c : { ...c, props: c.props.filter((p) => keeps(c, p)) })),
    types: aafTypeDefinitions.filter((t) => needed.has(t.auid)),
  };
}

export function buildMetaDictionary(): AafObject {
  const { classes, types } = storedDefinitions();
  return {
    classAuid: CLASS.MetaDictionary,
    props: new Map<number, AafProperty>([
      [
        META_PID.ClassDefinitions,
        {
          form: "strongSet",
          name: "ClassDefinitions",
          keyPid: META_PID.AUID,
          items: classes.map(classObject),
          keys: classes.map((c) => auidBytes(c.auid)),
        },
      ],
      [
        META_PID.TypeDefinitions,
        {
          form: "strongSet",
          name: "TypeDefinitions",
          keyPid: META_PID.AUID,
          items: types.map(typeObject),
          keys: types.map((t) => auidBytes(t.auid)),
        },
      ],
    ]),
  };
}

let built: { tree: CfbTree; id: AafRef } | undefined;

/** The meta-dictionary's storage, the same in every file: built once per process into a tree of its own, to be grafted. */
export function metaDictionaryTree(): { tree: CfbTree; id: AafRef } {
  if (built === undefined) {
    const e = new AafEncoder();
    const id = encodeObject(e, buildMetaDictionary());
    e.attach(0, id, META_DICTIONARY_STORAGE);
    built = { tree: e.tree, id };
  }
  return built;
}
