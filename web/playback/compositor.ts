// Draws one picture of the sequence from decoded layers with WebGL2: one
// textured quad per layer, placed, cropped, graded and blended "over".
import { layerPlacement } from "../model/displayBox";
import { normalizeTransform } from "../model/transform";
import type { Fit, Grade, Transform } from "../model/types";
import { edgesOnPixels, GRADE_ALL, gradeAffine, gradeShader, gradeSteps, gradeUniforms, VERTEX_SHADER, type PictureKind } from "./grade";
import { chromaSize, copyYuvPlanes, interleaveChroma, type YuvPlanes } from "./yuvPlanes";

export interface CompositeLayer {
  frame: TexImageSource;
  /** Coded size of the media's video, not of `frame`, which may be reduced. */
  width: number;
  height: number;
  rotation: number;
  opacity: number;
  color: Grade | null;
  transform?: Transform | null;
}

export interface RenderOptions {
  fit: Fit;
  /**
   * The output size the layers are placed in, drawn scaled to the canvas (a
   * monitor draws at the size it is shown at). The canvas's own size when absent.
   */
  frame?: { width: number; height: number };
}

type CompositorCanvas = HTMLCanvasElement | OffscreenCanvas;

const UNIFORMS = [
  "uTransform",
  "uUvRect",
  "uTex",
  "uExposure",
  "uContrast",
  "uSaturation",
  "uTemperature",
  "uTint",
  "uOpacity",
  "uY",
  "uU",
  "uV",
  "uYuvToRgb",
  "uYuvOffset",
  "uGradeMatrix",
  "uGradeOffset",
] as const;
type UniformName = (typeof UNIFORMS)[number];
type Uniforms = Record<UniformName, WebGLUniformLocation | null>;

/** Prepared planes kept for redraws of the same frames (a paused picture under a grade drag). */
const PREPARED_KEPT = 4;
/** Byte buffers of dropped planes, reused for the next frames' copies. */
const SPARE_KEPT = 2;

const A_POS = 0;
const A_UV = 1;

// x, y, u, v per vertex; v = 0 is the image's top row, at the top of the quad.
const QUAD = new Float32Array([-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0]);

function compile(gl: WebGL2RenderingContext, type: number, source: string): WebGLShader {
  const shader = gl.createShader(type)!;
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = gl.getShaderInfoLog(shader) ?? "";
    gl.deleteShader(shader);
    throw new Error(`shader compile failed: ${log}`);
  }
  return shader;
}

function link(gl: WebGL2RenderingContext, fragment: string): WebGLProgram {
  const vs = compile(gl, gl.VERTEX_SHADER, VERTEX_SHADER);
  const fs = compile(gl, gl.FRAGMENT_SHADER, fragment);
  const program = gl.createProgram()!;
  gl.attachShader(program, vs);
  gl.attachShader(program, fs);
  // Fixed slots: the programs share one vertex layout, and a driver may
  // number the attributes of two programs differently.
  gl.bindAttribLocation(program, A_POS, "aPos");
  gl.bindAttribLocation(program, A_UV, "aUv");
  gl.linkProgram(program);
  gl.deleteShader(vs);
  gl.deleteShader(fs);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    const log = gl.getProgramInfoLog(program) ?? "";
    gl.deleteProgram(program);
    throw new Error(`program link failed: ${log}`);
  }
  return program;
}

function newTexture(gl: WebGL2RenderingContext): WebGLTexture {
  const texture = gl.createTexture()!;
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  return texture;
}

type Placement = ReturnType<typeof layerPlacement>;

/**
 * Texels a pixel from which a monitor's layer is minified through a mip
 * level. Bilinear sampling reads every texel up to two a pixel; at up to
 * three it still reads two thirds of them along each axis, and the picture
 * differs from an averaged one by about as little as a mip level's does (a
 * mean of 0.6 of 255 at 2.1 texels a pixel against 0.5 for a level), where
 * building the level for every frame costs a software renderer a quarter of
 * its time per frame.
 */
const MIP_FROM = 3;

/**
 * The mip level a texture of w × h texels placed on a canvas of the given
 * pixel size is sampled from: none below MIP_FROM texels a pixel, else the
 * deepest at which it still has at least one texel per drawn pixel along
 * both of its axes, which bilinear sampling then reads whole.
 */
export function minifyLevel(w: number, h: number, placed: Placement, canvasW: number, canvasH: number): number {
  const m = placed.matrix;
  // The quad spans 2 in clip space along each axis: its drawn edge lengths in pixels.
  const alongU = Math.hypot(m[0] * canvasW, m[1] * canvasH);
  const alongV = Math.hypot(m[3] * canvasW, m[4] * canvasH);
  const ru = (w * Math.abs(placed.uv[2] - placed.uv[0])) / alongU;
  const rv = (h * Math.abs(placed.uv[3] - placed.uv[1])) / alongV;
  const r = Math.min(ru, rv);
  if (!Number.isFinite(r) || r < MIP_FROM) return 0;
  // Not past the smallest level the texture has.
  return Math.min(Math.floor(Math.log2(r)), Math.floor(Math.log2(Math.max(1, Math.min(w, h)))));
}

// Every context a compositor made and still holds, so it can be let go of
// before its canvas is: a context that the webview tears down with a closing
// window or a removed canvas, while its compositor may still draw into it,
// is what brings a software GL driver down (a draw with no current context).
const live = new Map<CompositorCanvas, WebGL2RenderingContext>();
let watchingUnload = false;

/**
 * Lets go of the context of a canvas that is being removed, at once rather
 * than whenever the webview collects it. The canvas draws nothing afterwards.
 */
export function loseCanvasContext(canvas: unknown): void {
  const gl = live.get(canvas as CompositorCanvas);
  if (!gl) return;
  live.delete(canvas as CompositorCanvas);
  if (!gl.isContextLost()) gl.getExtension("WEBGL_lose_context")?.loseContext();
}

function watchUnload(): void {
  if (watchingUnload || typeof window === "undefined" || typeof window.addEventListener !== "function") return;
  watchingUnload = true;
  // A page that goes away takes its canvases with it: their contexts go first.
  window.addEventListener("pagehide", (event) => {
    if ((event as PageTransitionEvent).persisted) return;
    for (const canvas of [...live.keys()]) loseCanvasContext(canvas);
  });
}

interface GradeProgram {
  program: WebGLProgram;
  u: Uniforms;
}

export class Compositor {
  readonly canvas: CompositorCanvas;
  private readonly gl: WebGL2RenderingContext;
  /** Linked on first use, per picture kind and the grade steps a layer needs. */
  private readonly programs = new Map<string, GradeProgram>();
  private readonly texture: WebGLTexture;
  /** Y, U and V (or Y and interleaved UV) planes, on texture units 0–2. */
  private readonly planes: WebGLTexture[];
  private readonly buffer: WebGLBuffer;
  private readonly prepared = new Map<unknown, YuvPlanes>();
  private readonly spare: Uint8Array[] = [];
  /** Rows of interleaved chroma on their way into a frame's own buffer. */
  private chroma = new Uint8Array(0);
  /** Draws the picture bottom side up, for a reader that takes the canvas's rows the other way round. */
  private readonly flipY: boolean;
  private readonly flipped = new Float32Array(9);
  /** Minifies from one mip level (see filter) instead of a full chain with trilinear filtering. */
  private readonly levelMinify: boolean;
  /** Grades in one affine step (gradeAffine) instead of step by step. */
  private readonly foldGrade: boolean;
  /** Shades in 32-bit floats (gradeShader's `highp`). */
  private readonly highp: boolean;

  /**
   * `antialias` false draws without multisampling; the shader smooths the
   * layers' edges itself. `flipY` mirrors the whole picture top to bottom.
   * `levelMinify` samples a layer drawn smaller than its texture from one
   * mip level (a monitor's picture); without it a layer larger than the
   * canvas is drawn through a full mipmap chain with trilinear filtering
   * (exports and stills, whose pictures stay as they were). `foldGrade`
   * grades in one affine step: the same colours but for float rounding.
   * `highp` shades in 32-bit floats instead of mediump.
   */
  constructor(
    canvas: CompositorCanvas,
    options: { antialias?: boolean; flipY?: boolean; levelMinify?: boolean; foldGrade?: boolean; highp?: boolean } = {},
  ) {
    this.canvas = canvas;
    this.flipY = options.flipY ?? false;
    this.levelMinify = options.levelMinify ?? false;
    this.foldGrade = options.foldGrade ?? false;
    this.highp = options.highp ?? false;
    const gl = canvas.getContext("webgl2", {
      alpha: false,
      desynchronized: true,
      antialias: options.antialias ?? true,
    }) as WebGL2RenderingContext | null;
    if (!gl) throw new Error("WebGL2 is required for the program monitor");
    this.gl = gl;
    live.set(canvas, gl);
    watchUnload();
    this.texture = newTexture(gl);
    this.planes = [newTexture(gl), newTexture(gl), newTexture(gl)];

    this.buffer = gl.createBuffer()!;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, QUAD, gl.STATIC_DRAW);
    gl.enableVertexAttribArray(A_POS);
    gl.vertexAttribPointer(A_POS, 2, gl.FLOAT, false, 16, 0);
    gl.enableVertexAttribArray(A_UV);
    gl.vertexAttribPointer(A_UV, 2, gl.FLOAT, false, 16, 8);
    // The full grade's programs are built here, so a shader that does not
    // build fails the compositor's creation rather than a later picture.
    this.programFor("yuv", GRADE_ALL);
    this.programFor("nv12", GRADE_ALL);
    this.programFor("rgb", GRADE_ALL);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
  }

  private programFor(kind: PictureKind, steps: number, smooth = true): GradeProgram {
    const key = `${kind}:${steps}:${smooth}`;
    let found = this.programs.get(key);
    if (!found) {
      const gl = this.gl;
      const program = link(gl, gradeShader(kind, steps, smooth, this.foldGrade, this.highp));
      const u = Object.fromEntries(UNIFORMS.map((n) => [n, gl.getUniformLocation(program, n)])) as Uniforms;
      gl.useProgram(program);
      if (kind !== "rgb") {
        gl.uniform1i(u.uY, 0);
        gl.uniform1i(u.uU, 1);
        gl.uniform1i(u.uV, 2);
      } else gl.uniform1i(u.uTex, 0);
      found = { program, u };
      this.programs.set(key, found);
    }
    return found;
  }

  /**
   * Copies the planes of the layers' video frames out ahead of render(), which
   * then uploads bytes instead of handing the frames to the webview. Layers
   * without prepared planes are drawn as they are.
   */
  async prepare(layers: readonly CompositeLayer[]): Promise<void> {
    for (const layer of layers) {
      if (this.prepared.has(layer.frame)) {
        const kept = this.prepared.get(layer.frame)!;
        this.prepared.delete(layer.frame);
        this.prepared.set(layer.frame, kept);
        continue;
      }
      const copied = await copyYuvPlanes(layer.frame, this.spare.pop()).catch(() => null);
      if (!copied) continue;
      if (copied.format === "I420") {
        const { width, height } = chromaSize(copied.format, copied.width, copied.height);
        if (this.chroma.byteLength < width * height * 2) this.chroma = new Uint8Array(width * height * 2);
      }
      const planes = interleaveChroma(copied, this.chroma);
      this.prepared.set(layer.frame, planes);
      while (this.prepared.size > PREPARED_KEPT) {
        const [oldest, dropped] = this.prepared.entries().next().value!;
        this.prepared.delete(oldest);
        if (this.spare.length < SPARE_KEPT) this.spare.push(new Uint8Array(dropped.data.buffer));
      }
    }
  }

  resize(width: number, height: number): void {
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
  }

  render(layers: readonly CompositeLayer[], options: RenderOptions): void {
    const gl = this.gl;
    gl.viewport(0, 0, this.canvas.width, this.canvas.height);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    layers.forEach((layer, i) => {
      // "Over" opaque black with an opaque layer is the layer itself; a
      // software renderer saves reading the picture back per pixel.
      const replace = i === 0 && layer.opacity >= 1;
      if (replace) gl.disable(gl.BLEND);
      this.drawLayer(layer, options);
      if (replace) gl.enable(gl.BLEND);
    });
  }

  drawLayer(layer: CompositeLayer, options: RenderOptions): void {
    const gl = this.gl;
    const planes = this.prepared.get(layer.frame);
    const g = gradeUniforms(layer.color);
    const transform = normalizeTransform(layer.transform ?? { fit: options.fit });
    const { width, height } = this.canvas;
    const placed = layerPlacement(layer, options.frame?.width ?? width, options.frame?.height ?? height, transform);
    // Per-pixel edge coverage is a share of a software renderer's time; an
    // upright layer with its edges on pixel boundaries needs none.
    const smooth = !edgesOnPixels(placed.matrix, width, height);
    const kind = !planes ? "rgb" : planes.format === "NV12" ? "nv12" : "yuv";
    const { program, u } = this.programFor(kind, gradeSteps(g), smooth);
    gl.useProgram(program);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    if (planes) {
      this.uploadPlanes(planes, layer, placed);
      gl.uniformMatrix3fv(u.uYuvToRgb, false, planes.matrix);
      gl.uniform3fv(u.uYuvOffset, planes.offset);
    } else {
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, this.texture);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, layer.frame);
      const w = (layer.frame as { width?: number }).width ?? layer.width;
      const h = (layer.frame as { height?: number }).height ?? layer.height;
      this.filter(layer, w, h, placed);
    }
    if (this.foldGrade) {
      const affine = gradeAffine(g);
      gl.uniformMatrix3fv(u.uGradeMatrix, false, affine.matrix);
      gl.uniform3fv(u.uGradeOffset, affine.offset);
    }
    gl.uniform1f(u.uExposure, g.exposure);
    gl.uniform1f(u.uContrast, g.contrast);
    gl.uniform1f(u.uSaturation, g.saturation);
    gl.uniform1f(u.uTemperature, g.temperature);
    gl.uniform1f(u.uTint, g.tint);
    gl.uniform1f(u.uOpacity, layer.opacity);
    gl.uniformMatrix3fv(u.uTransform, false, this.flipY ? this.mirrored(placed.matrix) : placed.matrix);
    gl.uniform4f(u.uUvRect, placed.uv[0], placed.uv[1], placed.uv[2], placed.uv[3]);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  /** The placement with clip-space y negated: the second row of the column-major matrix. */
  private mirrored(m: ArrayLike<number>): Float32Array {
    const out = this.flipped;
    for (let i = 0; i < 9; i++) out[i] = i % 3 === 1 ? -m[i] : m[i];
    return out;
  }

  /**
   * The bound texture's minification. With `levelMinify`, from the mip level
   * of minifyLevel: the levels down to it are built from the upload and only
   * it is sampled, bilinearly, at 1–2 texels a pixel: one texture read a
   * pixel instead of a trilinear filter's two, and no smaller levels built
   * per frame; a texture drawn at under MIP_FROM texels a pixel builds none.
   */
  private filter(layer: CompositeLayer, texW: number, texH: number, placed: Placement): void {
    const gl = this.gl;
    if (!this.levelMinify) {
      if (this.needsMipmaps(layer)) {
        gl.generateMipmap(gl.TEXTURE_2D);
        gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
      } else gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
      return;
    }
    const level = minifyLevel(texW, texH, placed, this.canvas.width, this.canvas.height);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_BASE_LEVEL, 0);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAX_LEVEL, level);
    if (level > 0) gl.generateMipmap(gl.TEXTURE_2D);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_BASE_LEVEL, level);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  }

  private uploadPlanes(p: YuvPlanes, layer: CompositeLayer, placed: Placement): void {
    const gl = this.gl;
    const chroma = chromaSize(p.format, p.width, p.height);
    const interleaved = p.format === "NV12";
    const sizes = [
      { width: p.width, height: p.height, channels: 1 },
      { ...chroma, channels: interleaved ? 2 : 1 },
      { ...chroma, channels: 1 },
    ];
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    for (let i = 0; i < (interleaved ? 2 : 3); i++) {
      const { width, height, channels } = sizes[i];
      const { offset, stride } = p.layout[i];
      gl.activeTexture(gl.TEXTURE0 + i);
      gl.bindTexture(gl.TEXTURE_2D, this.planes[i]);
      gl.pixelStorei(gl.UNPACK_ROW_LENGTH, stride / channels);
      const bytes = p.data.subarray(offset, offset + stride * (height - 1) + width * channels);
      const [internal, format] = channels === 2 ? [gl.RG8, gl.RG] : [gl.R8, gl.RED];
      gl.texImage2D(gl.TEXTURE_2D, 0, internal, width, height, 0, format, gl.UNSIGNED_BYTE, bytes);
      // Chroma planes are smaller than the picture: at a monitor's size they often need no levels at all.
      this.filter(layer, width, height, placed);
    }
    gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
    gl.activeTexture(gl.TEXTURE0);
  }

  /** Without `levelMinify`: layers larger than the canvas are minified through mipmaps, so they do not alias. */
  needsMipmaps(layer: Pick<CompositeLayer, "width" | "height">): boolean {
    return layer.width > this.canvas.width || layer.height > this.canvas.height;
  }

  /** Reads the drawn picture back, bottom row first (tests). */
  readPixels(): Uint8Array {
    const gl = this.gl;
    const out = new Uint8Array(this.canvas.width * this.canvas.height * 4);
    gl.readPixels(0, 0, this.canvas.width, this.canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, out);
    return out;
  }

  /** Whether the webview took the context away (a crashed or reset GPU process, too many contexts). */
  contextLost(): boolean {
    return this.gl.isContextLost();
  }

  /** Lets go of the planes kept for redraws (a compositor kept between exports). */
  releaseFrames(): void {
    this.prepared.clear();
    this.spare.length = 0;
    this.chroma = new Uint8Array(0);
  }

  dispose(): void {
    this.releaseFrames();
    for (const t of this.planes) this.gl.deleteTexture(t);
    this.gl.deleteTexture(this.texture);
    this.gl.deleteBuffer(this.buffer);
    for (const { program } of this.programs.values()) this.gl.deleteProgram(program);
    this.programs.clear();
  }
}
