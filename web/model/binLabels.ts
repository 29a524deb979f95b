// Label colours of assets, fresh folder ids, the duration label and the
// slate card drawn on bin pictures.
import type { MediaInfo } from "./index";

export interface BinLabelColor {
  id: string;
  name: string;
  color: string;
}

export const BIN_LABEL_COLORS: readonly BinLabelColor[] = [
  { id: "violet", name: "Violet", color: "#A78BFA" },
  { id: "iris", name: "Iris", color: "#818CF8" },
  { id: "caribbean", name: "Caribbean", color: "#34D399" },
  { id: "lavender", name: "Lavender", color: "#F0ABFC" },
  { id: "cerulean", name: "Cerulean", color: "#38BDF8" },
  { id: "forest", name: "Forest", color: "#4D7C0F" },
  { id: "rose", name: "Rose", color: "#FB7185" },
  { id: "mango", name: "Mango", color: "#FBBF24" },
];

export function binLabelColor(id: string | null | undefined): BinLabelColor | null {
  if (id == null) return null;
  return BIN_LABEL_COLORS.find((c) => c.id === id) ?? null;
}

export function binLabelHex(id: string | null | undefined): string | null {
  return binLabelColor(id)?.color ?? null;
}

/** Choosing the label every target already has clears it; otherwise all take it. */
export function toggledLabelColor(current: readonly (string | null | undefined)[], chosen: string): string | null {
  if (current.length > 0 && current.every((c) => c === chosen)) return null;
  return chosen;
}

type CryptoLike = { randomUUID?: () => string; getRandomValues?: (a: Uint8Array) => Uint8Array };

export function randomUuid(crypto: CryptoLike | undefined = (globalThis as { crypto?: CryptoLike }).crypto): string {
  if (crypto && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = new Uint8Array(16);
  if (crypto && typeof crypto.getRandomValues === "function") crypto.getRandomValues(bytes);
  else for (let i = 0; i < 16; i++) bytes[i] = Math.floor(Math.random() * 256);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function mediaDurationLabel(media: Pick<MediaInfo, "nbFrames" | "frameRate" | "durationSec">): string {
  const rate = media.frameRate ? media.frameRate.num / media.frameRate.den : NaN;
  const seconds = media.nbFrames != null && rate > 0 ? media.nbFrames / rate : media.durationSec;
  if (!Number.isFinite(seconds) || seconds < 0) return "0:00";
  const total = Math.round(seconds);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const two = (n: number) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}

export interface TakeSlate {
  shot?: string | null;
  take?: number | string | null;
  circled: boolean;
}

export function slateText(slate: TakeSlate): { shot: string; take: string } {
  const shot = typeof slate.shot === "string" ? slate.shot.trim() : "";
  const present = slate.take !== undefined && slate.take !== null && String(slate.take) !== "";
  return { shot: shot || "—", take: present ? `T${slate.take}` : "" };
}

/** The drawing calls the slate card needs of a 2D canvas context. */
export interface SlateContext {
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  fillRect(x: number, y: number, w: number, h: number): void;
  fillText(text: string, x: number, y: number): void;
  measureText(text: string): { width: number };
  beginPath(): void;
  ellipse(x: number, y: number, rx: number, ry: number, rotation: number, start: number, end: number): void;
  stroke(): void;
}

export function drawSlate(ctx: SlateContext, width: number, height: number, slate: TakeSlate): void {
  const { shot, take } = slateText(slate);
  const pad = Math.max(2, Math.round(width * 0.06));
  ctx.fillStyle = "#18181c";
  ctx.fillRect(0, 0, width, height);
  const ring = take !== "" && slate.circled ? pad : 0;
  const fontOf = (size: number) => `bold ${size}px ui-sans-serif, system-ui, sans-serif`;
  const needed = () => ctx.measureText(shot).width + (take !== "" ? pad + ctx.measureText(take).width + 2 * ring : 0);
  let size = Math.round(height * 0.56);
  ctx.font = fontOf(size);
  while (size > 7 && needed() > width - 2 * pad) {
    size -= 1;
    ctx.font = fontOf(size);
  }
  const baseline = height / 2 + size * 0.36;
  ctx.textBaseline = "alphabetic";
  ctx.fillStyle = "#f2f2f2";
  ctx.textAlign = "left";
  ctx.fillText(shot, pad, baseline);
  if (take === "") return;
  const x = width - pad - ring;
  ctx.textAlign = "right";
  ctx.fillText(take, x, baseline);
  if (!slate.circled) return;
  const tw = ctx.measureText(take).width;
  ctx.strokeStyle = "#f2f2f2";
  ctx.lineWidth = Math.max(1, height * 0.04);
  ctx.beginPath();
  ctx.ellipse(
    x - tw / 2,
    height / 2,
    Math.max(0, tw / 2 + ring - 1),
    Math.max(0, Math.min(size * 0.62, height / 2 - 2)),
    0,
    0,
    Math.PI * 2,
  );
  ctx.stroke();
}
