#!/usr/bin/env node
// Writes web/interchange/aaf/objectModel.ts from the AAF object model held as
// data (object-model.json). Run: node scripts/aaf/gen-object-model.mjs <json>
// The product uses only the generated file; the JSON is not shipped.
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const src = process.argv[2];
if (!src) {
  console.error("usage: gen-object-model.mjs path/to/object-model.json");
  process.exit(2);
}
const model = JSON.parse(readFileSync(src, "utf8"));
const out = join(dirname(fileURLToPath(import.meta.url)), "../../web/interchange/aaf/objectModel.ts");

// The type table in its published order.
const TYPE_ORDER = [
  "aafUInt8",
  "aafUInt16",
  "aafUInt32",
  "aafUInt64",
  "aafInt8",
  "aafInt16",
  "aafInt32",
  "aafInt64",
  "aafPositionType",
  "aafLengthType",
  "aafJPEGTableIDType",
  "aafPhaseFrameType",
  "AUID",
  "MobIDType",
  "aafUUID",
  "Boolean",
  "aafCharacter",
  "aafString",
  "aafChar",
  "aafISO7",
  "ProductReleaseType",
  "TapeFormatType",
  "VideoSignalType",
  "TapeCaseType",
  "ColorSitingType",
  "EditHintType",
  "FadeType",
  "LayoutType",
  "TCSource",
  "PulldownDirectionType",
  "PulldownKindType",
  "EdgeType",
  "FilmType",
  "RGBAComponentKind",
  "ReferenceType",
  "AlphaTransparencyType",
  "FieldNumber",
  "ElectroSpatialFormulation",
  "EmphasisType",
  "AuxBitsModeType",
  "ChannelStatusModeType",
  "UserDataModeType",
  "SignalStandardType",
  "ScanningDirectionType",
  "ContentScanningType",
  "TitleAlignmentType",
  "AVCContentScanningType",
  "MPEG4VisualCodedContentType",
  "OperationCategoryType",
  "TransferCharacteristicType",
  "PluginCategoryType",
  "UsageType",
  "ColorPrimariesType",
  "CodingEquationsType",
  "Rational",
  "ProductVersion",
  "VersionType",
  "RGBAComponent",
  "DateStruct",
  "TimeStruct",
  "TimeStamp",
  "aafUInt8Array",
  "aafUInt8Array12",
  "aafInt32Array",
  "aafInt64Array",
  "aafStringArray",
  "aafAUIDArray",
  "aafPositionArray",
  "aafUInt8Array8",
  "aafUInt32Array",
  "aafChannelStatusModeArray",
  "aafUserDataModeArray",
  "aafUUIDArray",
  "aafRGBALayout",
  "AUIDSet",
  "UInt32Set",
  "aafDataValue",
  "Stream",
  "aafIndirect",
  "aafOpaque",
  "ClassDefinitionWeakReference",
  "ContainerDefinitionWeakReference",
  "DataDefinitionWeakReference",
  "InterpolationDefinitionWeakReference",
  "MobWeakReference",
  "OperationDefinitionWeakReference",
  "ParameterDefinitionWeakReference",
  "TypeDefinitionWeakReference",
  "PluginDefinitionWeakReference",
  "CodecDefinitionWeakReference",
  "PropertyDefinitionWeakReference",
  "kAAFTypeID_ContentStorageStrongReference",
  "kAAFTypeID_DictionaryStrongReference",
  "kAAFTypeID_EssenceDescriptorStrongReference",
  "kAAFTypeID_NetworkLocatorStrongReference",
  "kAAFTypeID_OperationGroupStrongReference",
  "kAAFTypeID_SegmentStrongReference",
  "kAAFTypeID_SourceClipStrongReference",
  "kAAFTypeID_SourceReferenceStrongReference",
  "kAAFTypeID_ClassDefinitionStrongReference",
  "kAAFTypeID_CodecDefinitionStrongReference",
  "kAAFTypeID_ComponentStrongReference",
  "kAAFTypeID_ContainerDefinitionStrongReference",
  "kAAFTypeID_ControlPointStrongReference",
  "kAAFTypeID_DataDefinitionStrongReference",
  "kAAFTypeID_EssenceDataStrongReference",
  "kAAFTypeID_IdentificationStrongReference",
  "kAAFTypeID_InterpolationDefinitionStrongReference",
  "kAAFTypeID_LocatorStrongReference",
  "kAAFTypeID_MobStrongReference",
  "kAAFTypeID_MobSlotStrongReference",
  "kAAFTypeID_OperationDefinitionStrongReference",
  "kAAFTypeID_ParameterStrongReference",
  "kAAFTypeID_ParameterDefinitionStrongReference",
  "kAAFTypeID_PluginDefinitionStrongReference",
  "kAAFTypeID_PropertyDefinitionStrongReference",
  "kAAFTypeID_TaggedValueStrongReference",
  "kAAFTypeID_TypeDefinitionStrongReference",
  "kAAFTypeID_KLVDataStrongReference",
  "kAAFTypeID_FileDescriptorStrongReference",
  "kAAFTypeID_RIFFChunkStrongReference",
  "kAAFTypeID_DescriptiveFrameworkStrongReference",
  "kAAFTypeID_KLVDataDefinitionStrongReference",
  "kAAFTypeID_TaggedValueDefinitionStrongReference",
  "kAAFTypeID_DescriptiveObjectStrongReference",
  "kAAFTypeID_SubDescriptorStrongReference",
  "MetaDictionaryStrongReference",
  "HeaderStrongRefence",
  "kAAFTypeID_DataDefinitionWeakReferenceSet",
  "kAAFTypeID_ParameterDefinitionWeakReferenceSet",
  "kAAFTypeID_PluginDefinitionWeakReferenceSet",
  "kAAFTypeID_PropertyDefinitionWeakReferenceSet",
  "kAAFTypeID_OperationDefinitionWeakReferenceVector",
  "kAAFTypeID_TypeDefinitionWeakReferenceVector",
  "kAAFTypeID_DataDefinitionWeakReferenceVector",
  "kAAFTypeID_ClassDefinitionStrongReferenceSet",
  "kAAFTypeID_CodecDefinitionStrongReferenceSet",
  "kAAFTypeID_ContainerDefinitionStrongReferenceSet",
  "kAAFTypeID_DataDefinitionStrongReferenceSet",
  "kAAFTypeID_EssenceDataStrongReferenceSet",
  "kAAFTypeID_InterpolationDefinitionStrongReferenceSet",
  "kAAFTypeID_MobStrongReferenceSet",
  "kAAFTypeID_OperationDefinitionStrongReferenceSet",
  "kAAFTypeID_ParameterDefinitionStrongReferenceSet",
  "kAAFTypeID_PluginDefinitionStrongReferenceSet",
  "kAAFTypeID_PropertyDefinitionStrongReferenceSet",
  "kAAFTypeID_TypeDefinitionStrongReferenceSet",
  "kAAFTypeID_KLVDataDefinitionStrongReferenceSet",
  "kAAFTypeID_TaggedValueDefinitionStrongReferenceSet",
  "kAAFTypeID_DescriptiveObjectStrongReferenceSet",
  "kAAFTypeID_ComponentStrongReferenceVector",
  "kAAFTypeID_ControlPointStrongReferenceVector",
  "kAAFTypeID_IdentificationStrongReferenceVector",
  "kAAFTypeID_LocatorStrongReferenceVector",
  "kAAFTypeID_MobSlotStrongReferenceVector",
  "kAAFTypeID_SegmentStrongReferenceVector",
  "kAAFTypeID_SourceReferenceStrongReferenceVector",
  "kAAFTypeID_TaggedValueStrongReferenceVector",
  "kAAFTypeID_KLVDataStrongReferenceVector",
  "kAAFTypeID_ParameterStrongReferenceVector",
  "kAAFTypeID_FileDescriptorStrongReferenceVector",
  "kAAFTypeID_RIFFChunkStrongReferenceVector",
  "kAAFTypeID_DescriptiveObjectStrongReferenceVector",
  "kAAFTypeID_SubDescriptorStrongReferenceVector",
  "AvidGlobalKeyFrame",
  "AvidEssenceElementSizeKind",
  "AvidManifestElement",
  "BoundsBox",
  "AvidManifestArray",
  "AvidString4",
  "AvidWideString32",
  "AvidPannerKindType",
  "AudioSuitePlugInChunk",
  "AudioSuitePIChunkArray",
  "AudioSuitePIChunkData",
  "AvidPosition",
  "AvidCrop",
  "AvidScale",
  "AvidSpillSupress",
  "AvidBounds",
  "AvidColor",
  "AvidTKMNTrackedParamArray",
  "AvidTKMNTrackerDataArray",
  "EqualizationBand",
  "EqualizationBandArray",
  "AvidBagOfBits",
  "RGBColor",
  "AvidStrongReference",
];

const rank = new Map(TYPE_ORDER.map((name, i) => [name, i]));
const named = new Set(model.types.map((t) => t.name));
const unplaced = [...model.types.filter((t) => !rank.has(t.name)).map((t) => t.name), ...TYPE_ORDER.filter((n) => !named.has(n))];
if (unplaced.length > 0 || named.size !== model.types.length) {
  console.error(`the data's types and the type order differ: ${unplaced.join(", ") || "duplicate names"}`);
  process.exit(1);
}
const types = [...model.types].sort((a, b) => rank.get(a.name) - rank.get(b.name));

const q = (s) => JSON.stringify(s);
const lines = [
  "// Generated by scripts/aaf/gen-object-model.mjs from the AAF object model data; do not edit.",
  "// Every class (with its property definitions) and every type of the object model,",
  "// so readers that take the file's own definitions find every baseline property.",
  "",
  'import type { AafClassRow } from "./metaClasses";',
  'import type { AafTypeRow } from "./metaTypes";',
  "",
  "export const OBJECT_MODEL_CLASSES: AafClassRow[] = [",
];
for (const c of model.classes) {
  lines.push(`  { name: ${q(c.name)}, auid: ${q(c.auid)}, parent: ${q(c.parent)}, concrete: ${c.concrete}, props: [`);
  const seen = new Set();
  for (const p of c.props) {
    // The data lists one property twice under one class; a class stores each once.
    if (seen.has(p.auid)) continue;
    seen.add(p.auid);
    lines.push(
      `    { name: ${q(p.name)}, auid: ${q(p.auid)}, pid: 0x${p.pid.toString(16)}, type: ${q(p.type)}, optional: ${p.optional}, unique: ${p.unique} },`,
    );
  }
  lines.push("  ] },");
}
lines.push("];", "", "export const OBJECT_MODEL_TYPES: AafTypeRow[] = [");
for (const t of types) lines.push(`  ${JSON.stringify(t)},`);
lines.push("];", "");
writeFileSync(out, lines.join("\n"));
console.log(`wrote ${out}`);
