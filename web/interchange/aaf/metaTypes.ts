// Type definitions of the meta-dictionary.
//
// Source: the public AAF object model document, v1.1 (AMWA), its built-in type
// definitions with their SMPTE-registered AUIDs (the baseline types end in
// 060e-2b3401040101). The table holds every type that a property of
// aafClassDefinitions uses, and every type those types are built from, so
// each weak reference inside the meta-dictionary resolves. Weak reference
// target sets are paths of property AUIDs from the file root; the two root
// pseudo-properties are Root::MetaDictionary 0d010301-0101-0100-060e-2b3401010102
// and Root::Header 0d010301-0102-0100-060e-2b3401010102.

export type AafTypeRow =
  | { kind: "int"; name: string; auid: string; size: number; signed: boolean }
  | { kind: "strongRef"; name: string; auid: string; refClass: string }
  | { kind: "weakRef"; name: string; auid: string; refClass: string; targetSet: string[] }
  | { kind: "enum"; name: string; auid: string; base: string; elements: Array<[number, string]> }
  | { kind: "extenum"; name: string; auid: string; elements: Array<[string, string]> }
  | { kind: "record"; name: string; auid: string; members: Array<[string, string]> }
  | { kind: "fixedArray"; name: string; auid: string; element: string; count: number }
  | { kind: "varArray" | "set" | "string"; name: string; auid: string; element: string }
  | { kind: "rename"; name: string; auid: string; base: string }
  | { kind: "stream" | "indirect" | "opaque" | "char"; name: string; auid: string }
  | { kind: "genericChar"; name: string; auid: string; size: number };

const t = (head: string) => `${head}-0000-0000-060e-2b3401040101`;
/** Baseline class AUID by its 13th and 14th hex digits (0d010101-0101-XX00-…). */
export const cls = (xx: string) => `0d010101-0101-${xx}00-060e-2b3402060101`;
/** Meta-model class AUID (0d010101-02XX-0000-…). */
export const metaCls = (xx: string) => `0d010101-02${xx}-0000-060e-2b3402060101`;

export const ROOT_METADICTIONARY = "0d010301-0101-0100-060e-2b3401010102";
export const ROOT_HEADER = "0d010301-0102-0100-060e-2b3401010102";
export const PROP_CLASS_DEFINITIONS = "06010107-0700-0000-060e-2b3401010102";
export const PROP_TYPE_DEFINITIONS = "06010107-0800-0000-060e-2b3401010102";
export const PROP_HEADER_DICTIONARY = "06010104-0202-0000-060e-2b3401010102";
export const PROP_DATA_DEFINITIONS = "06010104-0505-0000-060e-2b3401010102";
export const PROP_OPERATION_DEFINITIONS = "06010104-0503-0000-060e-2b3401010102";

/** Type AUIDs by name, for the property rows. */
export const T = {
  UInt8: t("01010100"),
  UInt16: t("01010200"),
  UInt32: t("01010300"),
  UInt64: t("01010400"),
  Int8: t("01010500"),
  Int16: t("01010600"),
  Int32: t("01010700"),
  Int64: t("01010800"),
  PositionType: t("01012001"),
  LengthType: t("01012002"),
  AUID: t("01030100"),
  MobIDType: t("01030200"),
  Boolean: t("01040100"),
  Character: t("01100100"),
  String: t("01100200"),
  LayoutType: t("02010800"),
  Rational: t("03010100"),
  VersionType: t("03010300"),
  DateStruct: t("03010500"),
  TimeStruct: t("03010600"),
  TimeStamp: t("03010700"),
  UInt8Array12: t("04010200"),
  Int32Array: t("04010300"),
  Int64Array: t("04010400"),
  StringArray: t("04010500"),
  AUIDArray: t("04010600"),
  UInt8Array8: t("04010800"),
  Stream: t("04100200"),
  ClassDefinitionWeakReference: t("05010100"),
  DataDefinitionWeakReference: t("05010300"),
  OperationDefinitionWeakReference: t("05010700"),
  TypeDefinitionWeakReference: t("05010900"),
  ContentStorageStrongReference: t("05020100"),
  DictionaryStrongReference: t("05020200"),
  EssenceDescriptorStrongReference: t("05020300"),
  OperationGroupStrongReference: t("05020500"),
  SegmentStrongReference: t("05020600"),
  ClassDefinitionStrongReference: t("05020900"),
  ComponentStrongReference: t("05020b00"),
  DataDefinitionStrongReference: t("05020e00"),
  EssenceDataStrongReference: t("05020f00"),
  IdentificationStrongReference: t("05021000"),
  LocatorStrongReference: t("05021200"),
  MobStrongReference: t("05021300"),
  MobSlotStrongReference: t("05021400"),
  OperationDefinitionStrongReference: t("05021500"),
  PropertyDefinitionStrongReference: t("05021900"),
  TypeDefinitionStrongReference: t("05021b00"),
  TypeDefinitionWeakReferenceVector: t("05040200"),
  ClassDefinitionStrongReferenceSet: t("05050100"),
  DataDefinitionStrongReferenceSet: t("05050400"),
  EssenceDataStrongReferenceSet: t("05050500"),
  MobStrongReferenceSet: t("05050700"),
  OperationDefinitionStrongReferenceSet: t("05050800"),
  PropertyDefinitionStrongReferenceSet: t("05050b00"),
  TypeDefinitionStrongReferenceSet: t("05050c00"),
  ComponentStrongReferenceVector: t("05060100"),
  IdentificationStrongReferenceVector: t("05060300"),
  LocatorStrongReferenceVector: t("05060400"),
  MobSlotStrongReferenceVector: t("05060500"),
} as const;

const C = {
  ClassDefinition: metaCls("01"),
  PropertyDefinition: metaCls("02"),
  TypeDefinition: metaCls("03"),
  ContentStorage: cls("18"),
  Dictionary: cls("22"),
  EssenceDescriptor: cls("24"),
  OperationGroup: cls("0a"),
  Segment: cls("03"),
  Component: cls("02"),
  DataDefinition: cls("1b"),
  OperationDefinition: cls("1c"),
  EssenceData: cls("23"),
  Identification: cls("30"),
  Locator: cls("31"),
  Mob: cls("34"),
  MobSlot: cls("38"),
};

const strong = (name: keyof typeof T, refClass: string): AafTypeRow => ({ kind: "strongRef", name: `kAAFTypeID_${name}`, auid: T[name], refClass });
const strongSet = (name: keyof typeof T, element: keyof typeof T): AafTypeRow => ({ kind: "set", name: `kAAFTypeID_${name}`, auid: T[name], element: T[element] });
const strongVector = (name: keyof typeof T, element: keyof typeof T): AafTypeRow => ({ kind: "varArray", name: `kAAFTypeID_${name}`, auid: T[name], element: T[element] });

export const aafTypeDefinitions: AafTypeRow[] = [
  { kind: "int", name: "aafUInt8", auid: T.UInt8, size: 1, signed: false },
  { kind: "int", name: "aafUInt16", auid: T.UInt16, size: 2, signed: false },
  { kind: "int", name: "aafUInt32", auid: T.UInt32, size: 4, signed: false },
  { kind: "int", name: "aafUInt64", auid: T.UInt64, size: 8, signed: false },
  { kind: "int", name: "aafInt8", auid: T.Int8, size: 1, signed: true },
  { kind: "int", name: "aafInt16", auid: T.Int16, size: 2, signed: true },
  { kind: "int", name: "aafInt32", auid: T.Int32, size: 4, signed: true },
  { kind: "int", name: "aafInt64", auid: T.Int64, size: 8, signed: true },
  { kind: "rename", name: "aafPositionType", auid: T.PositionType, base: T.Int64 },
  { kind: "rename", name: "aafLengthType", auid: T.LengthType, base: T.Int64 },
  { kind: "record", name: "AUID", auid: T.AUID, members: [["Data1", T.UInt32], ["Data2", T.UInt16], ["Data3", T.UInt16], ["Data4", T.UInt8Array8]] },
  {
    kind: "record", name: "MobIDType", auid: T.MobIDType,
    members: [["SMPTELabel", T.UInt8Array12], ["length", T.UInt8], ["instanceHigh", T.UInt8], ["instanceMid", T.UInt8], ["instanceLow", T.UInt8], ["material", T.AUID]],
  },
  { kind: "enum", name: "Boolean", auid: T.Boolean, base: T.UInt8, elements: [[0, "False"], [1, "True"]] },
  { kind: "char", name: "aafCharacter", auid: T.Character },
  { kind: "string", name: "aafString", auid: T.String, element: T.Character },
  {
    kind: "enum", name: "LayoutType", auid: T.LayoutType, base: T.UInt8,
    elements: [[0, "FullFrame"], [1, "SeparateFields"], [2, "OneField"], [3, "MixedFields"], [4, "SegmentedFrame"]],
  },
  { kind: "record", name: "Rational", auid: T.Rational, members: [["Numerator", T.Int32], ["Denominator", T.Int32]] },
  { kind: "record", name: "VersionType", auid: T.VersionType, members: [["major", T.Int8], ["minor", T.Int8]] },
  { kind: "record", name: "DateStruct", auid: T.DateStruct, members: [["year", T.Int16], ["month", T.UInt8], ["day", T.UInt8]] },
  { kind: "record", name: "TimeStruct", auid: T.TimeStruct, members: [["hour", T.UInt8], ["minute", T.UInt8], ["second", T.UInt8], ["fraction", T.UInt8]] },
  { kind: "record", name: "TimeStamp", auid: T.TimeStamp, members: [["date", T.DateStruct], ["time", T.TimeStruct]] },
  { kind: "fixedArray", name: "aafUInt8Array12", auid: T.UInt8Array12, element: T.UInt8, count: 12 },
  { kind: "varArray", name: "aafInt32Array", auid: T.Int32Array, element: T.Int32 },
  { kind: "varArray", name: "aafInt64Array", auid: T.Int64Array, element: T.Int64 },
  { kind: "varArray", name: "aafStringArray", auid: T.StringArray, element: T.Character },
  { kind: "varArray", name: "aafAUIDArray", auid: T.AUIDArray, element: T.AUID },
  { kind: "fixedArray", name: "aafUInt8Array8", auid: T.UInt8Array8, element: T.UInt8, count: 8 },
  { kind: "stream", name: "Stream", auid: T.Stream },
  {
    kind: "weakRef", name: "ClassDefinitionWeakReference", auid: T.ClassDefinitionWeakReference,
    refClass: C.ClassDefinition, targetSet: [ROOT_METADICTIONARY, PROP_CLASS_DEFINITIONS],
  },
  {
    kind: "weakRef", name: "DataDefinitionWeakReference", auid: T.DataDefinitionWeakReference,
    refClass: C.DataDefinition, targetSet: [ROOT_HEADER, PROP_HEADER_DICTIONARY, PROP_DATA_DEFINITIONS],
  },
  {
    kind: "weakRef", name: "OperationDefinitionWeakReference", auid: T.OperationDefinitionWeakReference,
    refClass: C.OperationDefinition, targetSet: [ROOT_HEADER, PROP_HEADER_DICTIONARY, PROP_OPERATION_DEFINITIONS],
  },
  {
    kind: "weakRef", name: "TypeDefinitionWeakReference", auid: T.TypeDefinitionWeakReference,
    refClass: C.TypeDefinition, targetSet: [ROOT_METADICTIONARY, PROP_TYPE_DEFINITIONS],
  },
  strong("ContentStorageStrongReference", C.ContentStorage),
  strong("DictionaryStrongReference", C.Dictionary),
  strong("EssenceDescriptorStrongReference", C.EssenceDescriptor),
  strong("OperationGroupStrongReference", C.OperationGroup),
  strong("SegmentStrongReference", C.Segment),
  strong("ClassDefinitionStrongReference", C.ClassDefinition),
  strong("ComponentStrongReference", C.Component),
  strong("DataDefinitionStrongReference", C.DataDefinition),
  strong("EssenceDataStrongReference", C.EssenceData),
  strong("IdentificationStrongReference", C.Identification),
  strong("LocatorStrongReference", C.Locator),
  strong("MobStrongReference", C.Mob),
  strong("MobSlotStrongReference", C.MobSlot),
  strong("OperationDefinitionStrongReference", C.OperationDefinition),
  strong("PropertyDefinitionStrongReference", C.PropertyDefinition),
  strong("TypeDefinitionStrongReference", C.TypeDefinition),
  { kind: "varArray", name: "kAAFTypeID_TypeDefinitionWeakReferenceVector", auid: T.TypeDefinitionWeakReferenceVector, element: T.TypeDefinitionWeakReference },
  strongSet("ClassDefinitionStrongReferenceSet", "ClassDefinitionStrongReference"),
  strongSet("DataDefinitionStrongReferenceSet", "DataDefinitionStrongReference"),
  strongSet("EssenceDataStrongReferenceSet", "EssenceDataStrongReference"),
  strongSet("MobStrongReferenceSet", "MobStrongReference"),
  strongSet("OperationDefinitionStrongReferenceSet", "OperationDefinitionStrongReference"),
  strongSet("PropertyDefinitionStrongReferenceSet", "PropertyDefinitionStrongReference"),
  strongSet("TypeDefinitionStrongReferenceSet", "TypeDefinitionStrongReference"),
  strongVector("ComponentStrongReferenceVector", "ComponentStrongReference"),
  strongVector("IdentificationStrongReferenceVector", "IdentificationStrongReference"),
  strongVector("LocatorStrongReferenceVector", "LocatorStrongReference"),
  strongVector("MobSlotStrongReferenceVector", "MobSlotStrongReference"),
];
