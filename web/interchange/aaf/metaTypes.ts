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

/** Baseline class AUID by its 13th and 14th hex digits (0d010101-0101-XX00-…). */
export const cls = (xx: string) => `0d010101-0101-${xx}00-060e-2b3402060101`;
/** Meta-model class AUID (0d010101-02XX-0000-…). */
export const metaCls = (xx: string) => `0d010101-02${xx}-0000-060e-2b3402060101`;

export const aafTypeDefinitions: AafTypeRow[] = OBJECT_MODEL_TYPES;
