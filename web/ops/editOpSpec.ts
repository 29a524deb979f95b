// One entry of the operation registry, and the operation a batch names.
import type { z } from "zod";
import type { MediaPool, SequenceDoc } from "../model";
import type { EditResult } from "./editResult";

/**
 * `apply` changes doc in place and gets its arguments as the schema returns
 * them. The doc it gets shares clip records with earlier documents of the
 * undo history, so never assign to a clip's fields directly: take the
 * document's own copy first with `ownClip`/`ownClipAt` and add new clips
 * with `addClip` (docShare.ts). Tests freeze shared records, so a direct
 * write fails there with a TypeError.
 */
export interface EditOpSpec<Args = any> {
  name: string;
  description: string;
  inputSchema: z.ZodType<Args, z.ZodTypeDef, unknown>;
  apply(doc: SequenceDoc, pool: MediaPool, args: Args): EditResult;
}

export interface EditOp {
  name: string;
  args?: unknown;
}

/** Types `apply`'s arguments from the schema. */
export function defineOp<S extends z.ZodTypeAny>(spec: {
  name: string;
  description: string;
  inputSchema: S;
  apply(doc: SequenceDoc, pool: MediaPool, args: z.output<S>): EditResult;
}): EditOpSpec<z.output<S>> {
  return spec as EditOpSpec<z.output<S>>;
}
