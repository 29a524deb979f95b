// The grade as the fragment shader computes it, for tests and for anything
// that must match the monitors without a GPU.
import type { Grade } from "../model/types";

export interface GradeUniforms {
  exposure: number;
  contrast: number;
  saturation: number;
  temperature: number;
  tint: number;
}

const num = (v: unknown, fallback: number) => (typeof v === "number" && Number.isFinite(v) ? v : fallback);

/** The uniforms of a grade, neutral for a missing grade or field. */
export function gradeUniforms(color: Partial<Grade> | null | undefined): GradeUniforms {
  return {
    exposure: num(color?.exposure, 0),
    contrast: num(color?.contrast, 1),
    saturation: num(color?.saturation, 1),
    temperature: num(color?.temperature, 0),
    tint: num(color?.tint, 0),
  };
}

/**
 * The grade's four steps as one affine map, c' = M·c + b (M column-major,
 * for uniformMatrix3fv): exposure, warmth and contrast scale and shift each
 * channel, saturation mixes them, and nothing is clamped in between, so
 * their composition is exact. A monitor's shader applies it in one step: a
 * software renderer pays for every operation of every pixel.
 */
export function gradeAffine(u: GradeUniforms): { matrix: Float32Array; offset: Float32Array } {
  const gain = 2 ** u.exposure;
  const k = u.contrast;
  const s = u.saturation;
  const luma = [0.2126, 0.7152, 0.0722];
  const t = u.temperature / 333;
  const warmth = [t, u.tint / 333, -t];
  // Before the saturation: c3 = k·gain·c + v.
  const v = warmth.map((w) => k * w + 0.5 - 0.5 * k);
  const lv = luma[0] * v[0] + luma[1] * v[1] + luma[2] * v[2];
  const matrix = new Float32Array(9);
  for (let c = 0; c < 3; c++) {
    for (let r = 0; r < 3; r++) matrix[c * 3 + r] = k * gain * ((r === c ? s : 0) + (1 - s) * luma[c]);
  }
  return { matrix, offset: new Float32Array(v.map((x) => s * x + (1 - s) * lv)) };
}

const clamp01 = (v: number) => (v < 0 ? 0 : v > 1 ? 1 : v);

/** One pixel through the grade: premultiplied [r, g, b, a], channels 0..1. */
export function gradePixel(
  rgb: readonly [number, number, number],
  color: Partial<Grade> | null,
  opacity: number,
): [number, number, number, number] {
  const u = gradeUniforms(color);
  const gain = 2 ** u.exposure;
  let r = rgb[0] * gain;
  let g = rgb[1] * gain;
  let b = rgb[2] * gain;
  const t = u.temperature / 333;
  r += t;
  g += u.tint / 333;
  b -= t;
  r = (r - 0.5) * u.contrast + 0.5;
  g = (g - 0.5) * u.contrast + 0.5;
  b = (b - 0.5) * u.contrast + 0.5;
  const luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  r = luma + (r - luma) * u.saturation;
  g = luma + (g - luma) * u.saturation;
  b = luma + (b - luma) * u.saturation;
  return [clamp01(r) * opacity, clamp01(g) * opacity, clamp01(b) * opacity, opacity];
}

/** Premultiplied "over": src + dst × (1 − src alpha). */
export function blendOver(src: readonly number[], dst: readonly number[]): number[] {
  return dst.map((d, i) => src[i] + d * (1 - src[3]));
}

export const VERTEX_SHADER = `#version 300 es
in vec2 aPos;
in vec2 aUv;
uniform mat3 uTransform;
uniform vec4 uUvRect;
out vec2 vUv;
out highp vec2 vQuad;
void main() {
  vQuad = aPos;
  vec3 p = uTransform * vec3(aPos, 1.0);
  gl_Position = vec4(p.xy, 0.0, 1.0);
  vUv = vec2(uUvRect.x + aUv.x * (uUvRect.z - uUvRect.x), uUvRect.y + aUv.y * (uUvRect.w - uUvRect.y));
}
`;

/** Grade steps a layer needs; a neutral step leaves the colour as it is and is left out of its shader. */
export const GRADE_EXPOSURE = 1;
export const GRADE_WARMTH = 2;
export const GRADE_CONTRAST = 4;
export const GRADE_SATURATION = 8;
export const GRADE_ALL = GRADE_EXPOSURE | GRADE_WARMTH | GRADE_CONTRAST | GRADE_SATURATION;

/**
 * The steps of a grade that change a colour. On a software renderer each
 * step costs a share of every pixel's time, so an ungraded layer draws
 * without the grade's arithmetic.
 */
export function gradeSteps(u: GradeUniforms): number {
  return (
    (u.exposure !== 0 ? GRADE_EXPOSURE : 0) |
    (u.temperature !== 0 || u.tint !== 0 ? GRADE_WARMTH : 0) |
    (u.contrast !== 1 ? GRADE_CONTRAST : 0) |
    (u.saturation !== 1 ? GRADE_SATURATION : 0)
  );
}

// How much of this pixel the layer covers, from its distance to the layer's
// edges: rotated and scaled edges stay smooth without multisampling, and an
// edge on a pixel boundary covers its pixels whole.
const EDGE_COVERAGE = `  highp vec2 inside = (1.0 - abs(vQuad)) / max(fwidth(vQuad), vec2(1e-6));
  float alpha = uOpacity * clamp(min(inside.x, inside.y) + 0.5, 0.0, 1.0);
`;

function fragmentShader(inputs: string, sample: string, steps = GRADE_ALL, smooth = true, folded = false, highp = false): string {
  const step = (bit: number, code: string) => (steps & bit ? code : "");
  const grade = folded
    ? steps
      ? "  c = uGradeMatrix * c + uGradeOffset;\n"
      : ""
    : `${step(GRADE_EXPOSURE, "  c *= exp2(uExposure);\n")}${step(GRADE_WARMTH, "  float t = uTemperature / 333.0;\n  c += vec3(t, uTint / 333.0, -t);\n")}${step(GRADE_CONTRAST, "  c = (c - 0.5) * uContrast + 0.5;\n")}${step(GRADE_SATURATION, "  float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));\n  c = luma + (c - luma) * uSaturation;\n")}`;
  return `#version 300 es
precision ${highp ? "highp" : "mediump"} float;
in vec2 vUv;
in highp vec2 vQuad;
${inputs}
uniform float uExposure;
uniform float uContrast;
uniform float uSaturation;
uniform float uTemperature;
uniform float uTint;
uniform float uOpacity;
${folded ? "uniform mat3 uGradeMatrix;\nuniform vec3 uGradeOffset;\n" : ""}out vec4 outColor;
void main() {
  ${sample}
${grade}${smooth ? EDGE_COVERAGE : "  float alpha = uOpacity;\n"}  outColor = vec4(clamp(c, 0.0, 1.0) * alpha, alpha);
}
`;
}

const RGB_INPUTS = "uniform sampler2D uTex;";
const RGB_SAMPLE = "vec3 c = texture(uTex, vUv).rgb;";

/**
 * The same grade over a picture given as Y, U and V planes (or Y and
 * interleaved UV), turned into RGB with the frame's own matrix and range.
 */
const YUV_INPUTS = `uniform sampler2D uY;
uniform sampler2D uU;
uniform sampler2D uV;
uniform mat3 uYuvToRgb;
uniform vec3 uYuvOffset;`;
const YUV_SAMPLE = `vec3 c = clamp(uYuvToRgb * (vec3(texture(uY, vUv).r, texture(uU, vUv).r, texture(uV, vUv).r) - uYuvOffset), 0.0, 1.0);`;
// Y and interleaved UV: one read fewer per pixel.
const NV12_SAMPLE = `vec3 c = clamp(uYuvToRgb * (vec3(texture(uY, vUv).r, texture(uU, vUv).rg) - uYuvOffset), 0.0, 1.0);`;

export type PictureKind = "rgb" | "yuv" | "nv12";
const SAMPLES: Record<PictureKind, [string, string]> = {
  rgb: [RGB_INPUTS, RGB_SAMPLE],
  yuv: [YUV_INPUTS, YUV_SAMPLE],
  nv12: [YUV_INPUTS, NV12_SAMPLE],
};

/**
 * The fragment shader of a picture kind with only the given grade steps.
 * `smooth` false leaves out the edge coverage, for a layer whose edges all
 * lie on pixel boundaries: every pixel it reaches it covers whole. `folded`
 * applies the grade as the one affine step of gradeAffine (uGradeMatrix,
 * uGradeOffset) instead of step by step. `highp` computes in 32-bit floats,
 * which the webview's software renderer does more than twice as fast as
 * mediump over a monitor's picture (bench/monitorShader.run.ts).
 */
export function gradeShader(kind: PictureKind, steps: number, smooth = true, folded = false, highp = false): string {
  const [inputs, sample] = SAMPLES[kind];
  return fragmentShader(inputs, sample, steps, smooth, folded, highp);
}

const ON_PIXEL = 1e-3;

/**
 * Whether a layer's matrix (column-major, quad to clip space) keeps it
 * upright with each edge on a pixel boundary of a width × height canvas.
 */
export function edgesOnPixels(m: readonly number[], width: number, height: number): boolean {
  if (m[1] !== 0 || m[3] !== 0) return false;
  const whole = (v: number) => Math.abs(v - Math.round(v)) <= ON_PIXEL;
  const x = (c: number) => ((c + 1) / 2) * width;
  const y = (c: number) => ((c + 1) / 2) * height;
  return whole(x(m[6] - m[0])) && whole(x(m[6] + m[0])) && whole(y(m[7] - m[4])) && whole(y(m[7] + m[4]));
}
