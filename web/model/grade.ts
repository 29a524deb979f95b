// Colour grade ranges and the decibel scale of clip gain.
import type { Grade } from "./types";
import type { Limit } from "./transform";

export const NEUTRAL_GRADE: Readonly<Grade> = Object.freeze({
  exposure: 0,
  contrast: 1,
  saturation: 1,
  temperature: 0,
  tint: 0,
});

export const GRADE_RANGES: Readonly<Record<keyof Grade, Limit>> = Object.freeze({
  exposure: { neutral: 0, min: -4, max: 4 },
  contrast: { neutral: 1, min: 0.25, max: 4 },
  saturation: { neutral: 1, min: 0, max: 4 },
  temperature: { neutral: 0, min: -100, max: 100 },
  tint: { neutral: 0, min: -100, max: 100 },
});

const GRADE_FIELDS = Object.keys(GRADE_RANGES) as (keyof Grade)[];

/** Clip gain limits in dB; at or below the minimum is silence. */
export const GAIN_DB_MIN = -96;
export const GAIN_DB_MAX = 12;

export function normalizeGrade(g: Partial<Grade> | null | undefined): Grade {
  const out = { ...NEUTRAL_GRADE };
  for (const f of GRADE_FIELDS) {
    const v = g?.[f];
    const r = GRADE_RANGES[f];
    // ±infinity clamps to the bounds; only a missing or NaN value is neutral.
    out[f] = typeof v !== "number" || Number.isNaN(v) ? r.neutral : Math.min(r.max, Math.max(r.min, v));
  }
  return out;
}

export function isNeutralGrade(g: Grade): boolean {
  return GRADE_FIELDS.every((f) => g[f] === NEUTRAL_GRADE[f]);
}

export function dbToGain(dB: number): number {
  return dB <= GAIN_DB_MIN ? 0 : Math.pow(10, dB / 20);
}
