// OpenTimelineIO JSON is written as JSON.stringify(timeline, null, 2) writes
// it, but without building the tree: the shapes every clip repeats are text
// with the constant runs joined, and the rest goes through JSON.stringify at
// its depth. These are the layout's pieces.
import { flatText } from "../common";

export const SW_NAMESPACE = "splicewright";

export const sw = (v: unknown) => ({ [SW_NAMESPACE]: v });

const INDENTS: string[] = [""];
export function indent(depth: number): string {
  while (INDENTS.length <= depth) INDENTS.push(flatText(INDENTS[INDENTS.length - 1] + "  "));
  return INDENTS[depth];
}

/** A value as JSON.stringify(·, null, 2) writes it inside a document, its first line at `depth`. */
export function jsonAt(value: unknown, depth: number): string {
  const text = JSON.stringify(value, null, 2);
  return depth === 0 ? text : text.replace(/\n/g, "\n" + indent(depth));
}

/** A number as JSON writes it. */
export const num = (v: number): string => (Number.isFinite(v) ? String(v) : "null");

// Depths of the repeated shapes: timeline 0, its stack 1, markers 3, tracks 3, their children 5.
export const CHILD = 5;
export const I3 = indent(3);
export const I4 = indent(4);
export const I5 = indent(5);
export const I6 = indent(6);
export const I7 = indent(7);
export const I8 = indent(8);

/** Time ranges at the sequence's rate as children's `source_range`: the text around start and duration. */
export function rangeParts(rate: string): [string, string, string] {
  const rt = (key: string) => `${I7}"${key}": {\n${I8}"OTIO_SCHEMA": "RationalTime.1",\n${I8}"value": `;
  return [
    flatText(`{\n${I7}"OTIO_SCHEMA": "TimeRange.1",\n${rt("duration")}`),
    flatText(`,\n${I8}"rate": ${rate}\n${I7}},\n${rt("start_time")}`),
    flatText(`,\n${I8}"rate": ${rate}\n${I7}}\n${I6}}`),
  ];
}

/** A member of the splicewright metadata at a child's depth: the text up to its value. */
export const key8 = (k: string) => flatText(`,\n${I8}"${k}": `);

export const SOURCE_RANGE = flatText(`,\n${I6}"source_range": `);
export const CLOSE = flatText(`\n${I5}}`);
export const CHILD_SEP = flatText(`,\n${I5}`);
export const FIRST_CHILD = flatText(`[\n${I5}`);
