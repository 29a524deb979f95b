// Type definitions of the meta-dictionary.
//
// Source: the public AAF object model document, v1.1 (AMWA), its built-in type
// definitions with their SMPTE-registered AUIDs (the baseline types end in
// 060e-2b3401040101), generated into objectModel.ts. Weak reference
// target sets are paths of property AUIDs from the file root; the two root
// pseudo-properties are Root::MetaDictionary 0d010301-0101-0100-060e-2b3401010102
// and Root::Header 0d010301-0102-0100-060e-2b3401010102.

import { OBJECT_MODEL_TYPES } from "./objectModel";

import type { AafTypeRow } from "./rows";

export type { AafTypeRow };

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
export const aafTypeDefinitions: AafTypeRow[] = OBJECT_MODEL_TYPES;
