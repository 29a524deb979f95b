// Loss warnings shared by every interchange writer and the FCP7 XML importer.

export interface ExportWarning {
  code: string;
  message: string;
  subject?: string;
}

export const MATERIAL_WARNING_CODES: ReadonlySet<string> = new Set([
  "LAYERS_FLATTENED",
  "TRANSITIONS_DROPPED",
  "TRANSFORM_DROPPED",
  "KEYFRAMES_DROPPED",
  "SPEED_DROPPED",
  "GAP_DROPPED",
  "OVERLAP_DROPPED",
  "BAD_CLIPITEM",
  "MEDIA_UNRESOLVED",
  "EXOTIC_RATE",
  "NOT_IMPLEMENTED",
  "MALFORMED",
  "NO_SEQUENCE",
  "UNSUPPORTED_VERSION",
]);

export function classifyWarning(code: string): "material" | "inherent" {
  return MATERIAL_WARNING_CODES.has(code) ? "material" : "inherent";
}

/** Collects warnings once per (code, subject): the first message wins. */
export class ExportWarnings {
  readonly list: ExportWarning[] = [];
  private readonly seen = new Set<string>();

  add(code: string, message: string, subject?: string): void {
    const key = `${code}\u0000${subject ?? ""}`;
    if (this.seen.has(key)) return;
    this.seen.add(key);
    this.list.push(subject === undefined ? { code, message } : { code, message, subject });
  }

  get length(): number {
    return this.list.length;
  }
}

/** The first warning of each material code, in list order. */
export function materialWarnings(list: readonly ExportWarning[]): ExportWarning[] {
  const seen = new Set<string>();
  const out: ExportWarning[] = [];
  for (const w of list) {
    if (classifyWarning(w.code) !== "material" || seen.has(w.code)) continue;
    seen.add(w.code);
    out.push(w);
  }
  return out;
}
