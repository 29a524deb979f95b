// Class definitions of the meta-dictionary.
//
// Source: the public AAF object model document, v1.1 (AMWA): class AUIDs as
// registered with SMPTE (baseline classes 0d010101-0101-XX00-060e-2b3402060101,
// meta-model classes 0d010101-02XX-0000-060e-2b3402060101), property AUIDs
// (SMPTE metadata dictionary labels written as AUIDs, 060e-2b34010101VV with
// VV the register version) and the local ids that document fixes for
// each built-in property. The table describes every class this writer
// stores, all of their superclasses and the meta-model classes of the
// meta-dictionary itself; for each class the properties listed are the ones
// the writer stores plus the other required ones, so readers that check
// required properties against the dictionary find them described.

import { T, cls, metaCls, type AafTypeRow } from "./metaTypes";

export type AafPropertyRow = {
  name: string;
  auid: string;
  pid: number;
  type: string;
  optional: boolean;
  unique: boolean;
};

export type AafClassRow = {
  name: string;
  auid: string;
  parent: string;
  concrete: boolean;
  props: AafPropertyRow[];
};

export type { AafTypeRow };

const r = (name: string, auid: string, pid: number, type: string): AafPropertyRow => ({ name, auid, pid, type, optional: false, unique: false });
const o = (name: string, auid: string, pid: number, type: string): AafPropertyRow => ({ name, auid, pid, type, optional: true, unique: false });
const u = (name: string, auid: string, pid: number, type: string): AafPropertyRow => ({ name, auid, pid, type, optional: false, unique: true });
const p = (head: string, v = "02") => `${head}-060e-2b34010101${v}`;

export const CLASS = {
  InterchangeObject: cls("01"),
  Component: cls("02"),
  Segment: cls("03"),
  Filler: cls("09"),
  OperationGroup: cls("0a"),
  Sequence: cls("0f"),
  SourceReference: cls("10"),
  SourceClip: cls("11"),
  Timecode: cls("14"),
  Transition: cls("17"),
  ContentStorage: cls("18"),
  DefinitionObject: cls("1a"),
  DataDefinition: cls("1b"),
  OperationDefinition: cls("1c"),
  Dictionary: cls("22"),
  EssenceData: cls("23"),
  EssenceDescriptor: cls("24"),
  FileDescriptor: cls("25"),
  DigitalImageDescriptor: cls("27"),
  CDCIDescriptor: cls("28"),
  Header: cls("2f"),
  Identification: cls("30"),
  Locator: cls("31"),
  NetworkLocator: cls("32"),
  Mob: cls("34"),
  CompositionMob: cls("35"),
  MasterMob: cls("36"),
  SourceMob: cls("37"),
  MobSlot: cls("38"),
  TimelineMobSlot: cls("3b"),
  SoundDescriptor: cls("42"),
  PCMDescriptor: cls("48"),
  PhysicalDescriptor: cls("49"),
  ImportDescriptor: cls("4a"),
  ClassDefinition: metaCls("01"),
  PropertyDefinition: metaCls("02"),
  TypeDefinition: metaCls("03"),
  TypeDefinitionInteger: metaCls("04"),
  TypeDefinitionStrongObjectReference: metaCls("05"),
  TypeDefinitionWeakObjectReference: metaCls("06"),
  TypeDefinitionEnumeration: metaCls("07"),
  TypeDefinitionFixedArray: metaCls("08"),
  TypeDefinitionVariableArray: metaCls("09"),
  TypeDefinitionSet: metaCls("0a"),
  TypeDefinitionString: metaCls("0b"),
  TypeDefinitionStream: metaCls("0c"),
  TypeDefinitionRecord: metaCls("0d"),
  TypeDefinitionRename: metaCls("0e"),
  TypeDefinitionExtendibleEnumeration: metaCls("20"),
  TypeDefinitionIndirect: metaCls("21"),
  TypeDefinitionOpaque: metaCls("22"),
  TypeDefinitionCharacter: metaCls("23"),
  MetaDefinition: metaCls("24"),
  MetaDictionary: metaCls("25"),
} as const;

const K = CLASS;

const row = (name: keyof typeof CLASS, parent: keyof typeof CLASS, concrete: boolean, props: AafPropertyRow[] = []): AafClassRow => ({
  name, auid: K[name], parent: K[parent], concrete, props,
});

export const aafClassDefinitions: AafClassRow[] = [
  row("InterchangeObject", "InterchangeObject", false, [
    r("ObjClass", p("06010104-0101-0000"), 0x0101, T.ClassDefinitionWeakReference),
    o("Generation", p("05200701-0800-0000"), 0x0102, T.AUID),
  ]),
  row("Component", "InterchangeObject", false, [
    r("DataDefinition", p("04070100-0000-0000"), 0x0201, T.DataDefinitionWeakReference),
    o("Length", p("07020201-0000-0000", "01"), 0x0202, T.LengthType),
  ]),
  row("Segment", "Component", false),
  row("Filler", "Segment", true),
  row("OperationGroup", "Segment", true, [
    r("Operation", p("05300506-0000-0000"), 0x0b01, T.OperationDefinitionWeakReference),
  ]),
  row("Sequence", "Segment", true, [
    r("Components", p("06010104-0609-0000"), 0x1001, T.ComponentStrongReferenceVector),
  ]),
  row("SourceReference", "Segment", false, [
    o("SourceID", p("06010103-0100-0000"), 0x1101, T.MobIDType),
    r("SourceMobSlotID", p("06010103-0200-0000"), 0x1102, T.UInt32),
  ]),
  row("SourceClip", "SourceReference", true, [
    o("StartTime", p("07020103-0104-0000"), 0x1201, T.PositionType),
    o("FadeInLength", p("07020201-0105-0200"), 0x1202, T.LengthType),
    o("FadeOutLength", p("07020201-0105-0300"), 0x1204, T.LengthType),
  ]),
  row("Timecode", "Segment", true, [
    r("Start", p("07020103-0105-0000"), 0x1501, T.PositionType),
    r("FramesPerSecond", p("04040101-0206-0000"), 0x1502, T.UInt16),
    r("Drop", p("04040101-0500-0000", "01"), 0x1503, T.Boolean),
  ]),
  row("Transition", "Component", true, [
    r("OperationGroup", p("06010104-0205-0000"), 0x1801, T.OperationGroupStrongReference),
    r("CutPoint", p("07020103-0106-0100"), 0x1802, T.PositionType),
  ]),
  row("ContentStorage", "InterchangeObject", true, [
    r("Mobs", p("06010104-0501-0000"), 0x1901, T.MobStrongReferenceSet),
    o("EssenceData", p("06010104-0502-0000"), 0x1902, T.EssenceDataStrongReferenceSet),
  ]),
  row("DefinitionObject", "InterchangeObject", false, [
    u("Identification", p("01011503-0000-0000"), 0x1b01, T.AUID),
    r("Name", p("01070102-0301-0000"), 0x1b02, T.String),
    o("Description", p("03020301-0201-0000"), 0x1b03, T.String),
  ]),
  row("DataDefinition", "DefinitionObject", true),
  row("OperationDefinition", "DefinitionObject", true, [
    r("DataDefinition", p("05300509-0000-0000"), 0x1e01, T.DataDefinitionWeakReference),
    o("IsTimeWarp", p("05300503-0000-0000"), 0x1e02, T.Boolean),
    r("NumberInputs", p("05300505-0000-0000"), 0x1e07, T.Int32),
  ]),
  row("Dictionary", "InterchangeObject", true, [
    o("OperationDefinitions", p("06010104-0503-0000"), 0x2603, T.OperationDefinitionStrongReferenceSet),
    o("DataDefinitions", p("06010104-0505-0000"), 0x2605, T.DataDefinitionStrongReferenceSet),
  ]),
  row("EssenceData", "InterchangeObject", true, [
    u("MobID", p("06010106-0100-0000"), 0x2701, T.MobIDType),
    r("Data", p("04070200-0000-0000"), 0x2702, T.Stream),
  ]),
  row("EssenceDescriptor", "InterchangeObject", false, [
    o("Locator", p("06010104-0603-0000"), 0x2f01, T.LocatorStrongReferenceVector),
  ]),
  row("FileDescriptor", "EssenceDescriptor", false, [
    r("SampleRate", p("04060101-0000-0000", "01"), 0x3001, T.Rational),
    r("Length", p("04060102-0000-0000", "01"), 0x3002, T.LengthType),
  ]),
  row("DigitalImageDescriptor", "FileDescriptor", false, [
    r("StoredHeight", p("04010502-0100-0000", "01"), 0x3202, T.UInt32),
    r("StoredWidth", p("04010502-0200-0000", "01"), 0x3203, T.UInt32),
    r("FrameLayout", p("04010301-0400-0000", "01"), 0x320c, T.LayoutType),
    r("VideoLineMap", p("04010302-0500-0000"), 0x320d, T.Int32Array),
    r("ImageAspectRatio", p("04010101-0100-0000", "01"), 0x320e, T.Rational),
  ]),
  row("CDCIDescriptor", "DigitalImageDescriptor", true, [
    r("ComponentWidth", p("04010503-0a00-0000"), 0x3301, T.UInt32),
    r("HorizontalSubsampling", p("04010501-0500-0000", "01"), 0x3302, T.UInt32),
  ]),
  row("Header", "InterchangeObject", true, [
    r("ByteOrder", p("03010201-0200-0000", "01"), 0x3b01, T.Int16),
    r("LastModified", p("07020110-0204-0000"), 0x3b02, T.TimeStamp),
    r("Content", p("06010104-0201-0000"), 0x3b03, T.ContentStorageStrongReference),
    r("Dictionary", p("06010104-0202-0000"), 0x3b04, T.DictionaryStrongReference),
    r("Version", p("03010201-0500-0000"), 0x3b05, T.VersionType),
    r("IdentificationList", p("06010104-0604-0000"), 0x3b06, T.IdentificationStrongReferenceVector),
    o("ObjectModelVersion", p("03010201-0400-0000"), 0x3b07, T.UInt32),
    o("OperationalPattern", p("01020203-0000-0000", "05"), 0x3b09, T.AUID),
  ]),
  row("Identification", "InterchangeObject", true, [
    r("CompanyName", p("05200701-0201-0000"), 0x3c01, T.String),
    r("ProductName", p("05200701-0301-0000"), 0x3c02, T.String),
    r("ProductVersionString", p("05200701-0501-0000"), 0x3c04, T.String),
    r("ProductID", p("05200701-0700-0000"), 0x3c05, T.AUID),
    r("Date", p("07020110-0203-0000"), 0x3c06, T.TimeStamp),
    o("Platform", p("05200701-0601-0000"), 0x3c08, T.String),
    r("GenerationAUID", p("05200701-0100-0000"), 0x3c09, T.AUID),
  ]),
  row("Locator", "InterchangeObject", false),
  row("NetworkLocator", "Locator", true, [
    r("URLString", p("01020101-0100-0000", "01"), 0x4001, T.String),
  ]),
  row("Mob", "InterchangeObject", false, [
    u("MobID", p("01011510-0000-0000", "01"), 0x4401, T.MobIDType),
    o("Name", p("01030302-0100-0000", "01"), 0x4402, T.String),
    r("Slots", p("06010104-0605-0000"), 0x4403, T.MobSlotStrongReferenceVector),
    r("LastModified", p("07020110-0205-0000"), 0x4404, T.TimeStamp),
    r("CreationTime", p("07020110-0102-0000"), 0x4405, T.TimeStamp),
  ]),
  row("CompositionMob", "Mob", true),
  row("MasterMob", "Mob", true),
  row("SourceMob", "Mob", true, [
    r("EssenceDescription", p("06010104-0203-0000"), 0x4701, T.EssenceDescriptorStrongReference),
  ]),
  row("MobSlot", "InterchangeObject", false, [
    r("SlotID", p("01070101-0000-0000"), 0x4801, T.UInt32),
    o("SlotName", p("01070102-0100-0000"), 0x4802, T.String),
    r("Segment", p("06010104-0204-0000"), 0x4803, T.SegmentStrongReference),
    o("PhysicalTrackNumber", p("01040103-0000-0000"), 0x4804, T.UInt32),
  ]),
  row("TimelineMobSlot", "MobSlot", true, [
    r("EditRate", p("05300405-0000-0000"), 0x4b01, T.Rational),
    r("Origin", p("07020103-0103-0000"), 0x4b02, T.PositionType),
  ]),
  row("SoundDescriptor", "FileDescriptor", true, [
    r("AudioSamplingRate", p("04020301-0101-0000", "05"), 0x3d03, T.Rational),
    r("Channels", p("04020101-0400-0000", "05"), 0x3d07, T.UInt32),
    r("QuantizationBits", p("04020303-0400-0000", "04"), 0x3d01, T.UInt32),
  ]),
  row("PCMDescriptor", "SoundDescriptor", true, [
    r("BlockAlign", p("04020302-0100-0000", "05"), 0x3d0a, T.UInt16),
    r("AverageBPS", p("04020303-0500-0000", "05"), 0x3d09, T.UInt32),
  ]),
  row("PhysicalDescriptor", "EssenceDescriptor", false),
  row("ImportDescriptor", "PhysicalDescriptor", true),
  row("ClassDefinition", "MetaDefinition", true, [
    r("ParentClass", p("06010107-0100-0000"), 8, T.ClassDefinitionWeakReference),
    o("Properties", p("06010107-0200-0000"), 9, T.PropertyDefinitionStrongReferenceSet),
    r("IsConcrete", p("06010107-0300-0000"), 10, T.Boolean),
  ]),
  row("PropertyDefinition", "MetaDefinition", true, [
    r("Type", p("06010107-0400-0000"), 11, T.AUID),
    r("IsOptional", p("03010202-0100-0000"), 12, T.Boolean),
    r("LocalIdentification", p("06010107-0500-0000"), 13, T.UInt16),
    o("IsUniqueIdentifier", p("06010107-0600-0000"), 14, T.Boolean),
  ]),
  row("TypeDefinition", "MetaDefinition", false),
  row("TypeDefinitionInteger", "TypeDefinition", true, [
    r("Size", p("03010203-0100-0000"), 15, T.UInt8),
    r("IsSigned", p("03010203-0200-0000"), 16, T.Boolean),
  ]),
  row("TypeDefinitionStrongObjectReference", "TypeDefinition", true, [
    r("ReferencedType", p("06010107-0900-0000"), 17, T.ClassDefinitionWeakReference),
  ]),
  row("TypeDefinitionWeakObjectReference", "TypeDefinition", true, [
    r("ReferencedType", p("06010107-0a00-0000"), 18, T.ClassDefinitionWeakReference),
    r("TargetSet", p("03010203-0b00-0000"), 19, T.AUIDArray),
  ]),
  row("TypeDefinitionEnumeration", "TypeDefinition", true, [
    r("ElementType", p("06010107-0b00-0000"), 20, T.TypeDefinitionWeakReference),
    r("ElementNames", p("03010203-0400-0000"), 21, T.StringArray),
    r("ElementValues", p("03010203-0500-0000"), 22, T.Int64Array),
  ]),
  row("TypeDefinitionFixedArray", "TypeDefinition", true, [
    r("ElementType", p("06010107-0c00-0000"), 23, T.TypeDefinitionWeakReference),
    r("ElementCount", p("03010203-0300-0000"), 24, T.UInt32),
  ]),
  row("TypeDefinitionVariableArray", "TypeDefinition", true, [
    r("ElementType", p("06010107-0d00-0000"), 25, T.TypeDefinitionWeakReference),
  ]),
  row("TypeDefinitionSet", "TypeDefinition", true, [
    r("ElementType", p("06010107-0e00-0000"), 26, T.TypeDefinitionWeakReference),
  ]),
  row("TypeDefinitionString", "TypeDefinition", true, [
    r("ElementType", p("06010107-0f00-0000"), 27, T.TypeDefinitionWeakReference),
  ]),
  row("TypeDefinitionStream", "TypeDefinition", true),
  row("TypeDefinitionRecord", "TypeDefinition", true, [
    r("MemberTypes", p("06010107-1100-0000"), 28, T.TypeDefinitionWeakReferenceVector),
    r("MemberNames", p("03010203-0600-0000"), 29, T.StringArray),
  ]),
  row("TypeDefinitionRename", "TypeDefinition", true, [
    r("RenamedType", p("06010107-1200-0000"), 30, T.TypeDefinitionWeakReference),
  ]),
  row("TypeDefinitionCharacter", "TypeDefinition", true),
  row("MetaDefinition", "InterchangeObject", false, [
    u("Identification", p("06010107-1300-0000"), 5, T.AUID),
    r("Name", p("03020401-0201-0000"), 6, T.String),
    o("Description", p("06010107-1401-0000"), 7, T.String),
  ]),
  row("MetaDictionary", "MetaDictionary", true, [
    o("ClassDefinitions", p("06010107-0700-0000"), 3, T.ClassDefinitionStrongReferenceSet),
    o("TypeDefinitions", p("06010107-0800-0000"), 4, T.TypeDefinitionStrongReferenceSet),
  ]),
];
