// Class definitions of the meta-dictionary: the whole AAF object model
// (generated into objectModel.ts) and the class AUIDs the writer stores,
// baseline classes 0d010101-0101-XX00-060e-2b3402060101 and meta-model
// classes 0d010101-02XX-0000-060e-2b3402060101.

import { OBJECT_MODEL_CLASSES } from "./objectModel";
import { cls, metaCls } from "./metaTypes";
import type { AafClassRow } from "./rows";

export type { AafClassRow, AafPropertyRow, AafTypeRow } from "./rows";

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
  MultipleDescriptor: cls("44"),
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

export const aafClassDefinitions: AafClassRow[] = OBJECT_MODEL_CLASSES;
