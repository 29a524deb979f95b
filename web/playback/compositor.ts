// Draws one picture of the sequence from decoded layers with WebGL2: one
// textured quad per layer, placed, cropped, graded and blended "over".
import { layerPlacement } from "../model/displayBox";
import { normalizeTransform } from "../model/transform";
import type { Fit, Grade, Transform } from "../model/types";
import { FRAGMENT_SHADER, gradeUniforms, VERTEX_SHADER } from "./grade";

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
}

type CompositorCanvas = HTMLCanvasElement | OffscreenCanvas;

const UNIFORMS = ["uTransform", "uUvRect", "uTex", "uExposure", "uContrast", "uSaturation", "uTemperature", "uTint", "uOpacity"] as const;
type UniformName = (typeof UNIFORMS)[number];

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

export class Compositor {
  readonly canvas: CompositorCanvas;
  private readonly gl: WebGL2RenderingContext;
  private readonly program: WebGLProgram;
  private readonly texture: WebGLTexture;
  private readonly buffer: WebGLBuffer;
  private readonly u: Record<UniformName, WebGLUniformLocation | null>;

  constructor(canvas: CompositorCanvas) {
    this.canvas = canvas;
    const gl = canvas.getContext("webgl2", { alpha: false, desynchronized: true }) as WebGL2RenderingContext | null;
    if (!gl) throw new Error("WebGL2 is required for the program monitor");
    this.gl = gl;
    const vs = compile(gl, gl.VERTEX_SHADER, VERTEX_SHADER);
    const fs = compile(gl, gl.FRAGMENT_SHADER, FRAGMENT_SHADER);
    const program = gl.createProgram()!;
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      const log = gl.getProgramInfoLog(program) ?? "";
      gl.deleteProgram(program);
      throw new Error(`program link failed: ${log}`);
    }
    this.program = program;

    this.texture = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);

    this.buffer = gl.createBuffer()!;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, QUAD, gl.STATIC_DRAW);
    const aPos = gl.getAttribLocation(program, "aPos");
    const aUv = gl.getAttribLocation(program, "aUv");
    gl.enableVertexAttribArray(aPos);
    gl.vertexAttribPointer(aPos, 2, gl.FLOAT, false, 16, 0);
    gl.enableVertexAttribArray(aUv);
    gl.vertexAttribPointer(aUv, 2, gl.FLOAT, false, 16, 8);

    gl.useProgram(program);
    this.u = Object.fromEntries(UNIFORMS.map((n) => [n, gl.getUniformLocation(program, n)])) as Record<UniformName, WebGLUniformLocation | null>;
    gl.uniform1i(this.u.uTex, 0);
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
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
    for (const layer of layers) this.drawLayer(layer, options);
  }

  drawLayer(layer: CompositeLayer, options: RenderOptions): void {
    const gl = this.gl;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, layer.frame);
    if (this.needsMipmaps(layer)) {
      gl.generateMipmap(gl.TEXTURE_2D);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
    } else {
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    }
    const g = gradeUniforms(layer.color);
    gl.uniform1f(this.u.uExposure, g.exposure);
    gl.uniform1f(this.u.uContrast, g.contrast);
    gl.uniform1f(this.u.uSaturation, g.saturation);
    gl.uniform1f(this.u.uTemperature, g.temperature);
    gl.uniform1f(this.u.uTint, g.tint);
    gl.uniform1f(this.u.uOpacity, layer.opacity);
    const transform = normalizeTransform(layer.transform ?? { fit: options.fit });
    const placed = layerPlacement(layer, this.canvas.width, this.canvas.height, transform);
    gl.uniformMatrix3fv(this.u.uTransform, false, placed.matrix);
    gl.uniform4f(this.u.uUvRect, placed.uv[0], placed.uv[1], placed.uv[2], placed.uv[3]);
    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  /** Layers larger than the canvas are minified through mipmaps, so they do not alias. */
  needsMipmaps(layer: Pick<CompositeLayer, "width" | "height">): boolean {
    return layer.width > this.canvas.width || layer.height > this.canvas.height;
  }

  /** Reads the drawn picture back, bottom row first (tests and stills). */
  readPixels(): Uint8Array {
    const gl = this.gl;
    const out = new Uint8Array(this.canvas.width * this.canvas.height * 4);
    gl.readPixels(0, 0, this.canvas.width, this.canvas.height, gl.RGBA, gl.UNSIGNED_BYTE, out);
    return out;
  }

  dispose(): void {
    this.gl.deleteTexture(this.texture);
    this.gl.deleteBuffer(this.buffer);
    this.gl.deleteProgram(this.program);
  }
}
