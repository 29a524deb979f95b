// Accent colours: the presets, and the arithmetic that turns one accent into
// the custom properties and drawing colours of the interface.

export interface AccentColor {
  id: string;
  name: string;
  hex: string;
}

export const ACCENT_COLORS: readonly AccentColor[] = [
  { id: "ember", name: "Ember", hex: "#FB702C" },
  { id: "amber", name: "Amber", hex: "#F59E0B" },
  { id: "gold", name: "Gold", hex: "#EAB308" },
  { id: "lime", name: "Lime", hex: "#84CC16" },
  { id: "green", name: "Green", hex: "#22C55E" },
  { id: "teal", name: "Teal", hex: "#14B8A6" },
  { id: "cyan", name: "Cyan", hex: "#06B6D4" },
  { id: "sky", name: "Sky", hex: "#0EA5E9" },
  { id: "blue", name: "Blue", hex: "#3B82F6" },
  { id: "indigo", name: "Indigo", hex: "#6366F1" },
  { id: "violet", name: "Violet", hex: "#8B5CF6" },
  { id: "fuchsia", name: "Fuchsia", hex: "#D946EF" },
  { id: "pink", name: "Pink", hex: "#EC4899" },
  { id: "rose", name: "Rose", hex: "#F43F5E" },
  { id: "red", name: "Red", hex: "#EF4444" },
  { id: "slate", name: "Slate", hex: "#94A3B8" },
];

export const DEFAULT_ACCENT = "#FB702C";
export const DARK_INK = "#111114";
export const LIGHT_INK = "#FFFFFF";
export const PANEL_BASE = "#17171C";

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

export function normalizeHex(text: unknown): string | null {
  if (typeof text !== "string") return null;
  let s = text.trim();
  if (s.startsWith("#")) s = s.slice(1);
  if (/^[0-9a-fA-F]{3}$/.test(s)) s = [...s].map((c) => c + c).join("");
  else if (!/^[0-9a-fA-F]{6}$/.test(s)) return null;
  return "#" + s.toUpperCase();
}

export function accentOrDefault(value: unknown): string {
  return normalizeHex(value) ?? DEFAULT_ACCENT;
}

export function hexToRgb(hex: unknown): Rgb | null {
  const n = normalizeHex(hex);
  if (!n) return null;
  return { r: parseInt(n.slice(1, 3), 16), g: parseInt(n.slice(3, 5), 16), b: parseInt(n.slice(5, 7), 16) };
}

function rgbOrDefault(hex: unknown): Rgb {
  return hexToRgb(hex) ?? (hexToRgb(DEFAULT_ACCENT) as Rgb);
}

function channel(c: number): number {
  // Halves upward; a non-number counts as 0.
  const v = Math.floor(c + 0.5);
  return Number.isFinite(v) ? Math.min(255, Math.max(0, v)) : 0;
}

export function rgbToHex({ r, g, b }: Rgb): string {
  return (
    "#" +
    [r, g, b]
      .map((c) => channel(c).toString(16).padStart(2, "0"))
      .join("")
      .toUpperCase()
  );
}

export function rgbTriplet(hex: unknown): string {
  const { r, g, b } = rgbOrDefault(hex);
  return `${r} ${g} ${b}`;
}

export function shadeColor(hex: unknown, amount: number): string {
  const { r, g, b } = rgbOrDefault(hex);
  const target = amount >= 0 ? 255 : 0;
  const t = Math.min(1, Math.abs(amount));
  const mix = (c: number) => c + (target - c) * t;
  return rgbToHex({ r: mix(r), g: mix(g), b: mix(b) });
}

export function relativeLuminance(hex: unknown): number {
  const { r, g, b } = rgbOrDefault(hex);
  const lin = (c: number) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export function contrastRatio(a: unknown, b: unknown): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

export function contrastInk(hex: unknown): string {
  return contrastRatio(hex, LIGHT_INK) >= contrastRatio(hex, DARK_INK) ? LIGHT_INK : DARK_INK;
}

export function blendOver(hex: unknown, alpha: number, base: unknown = PANEL_BASE): string {
  const c = rgbOrDefault(hex);
  const under = hexToRgb(base) ?? (hexToRgb(PANEL_BASE) as Rgb);
  const a = Math.min(1, Math.max(0, Number.isFinite(alpha) ? alpha : 0));
  const mix = (x: number, y: number) => x * a + y * (1 - a);
  return rgbToHex({ r: mix(c.r, under.r), g: mix(c.g, under.g), b: mix(c.b, under.b) });
}

export function contrastInkForAll(colors: readonly unknown[]): string {
  if (colors.length === 0) return LIGHT_INK;
  const worst = (ink: string) => Math.min(...colors.map((c) => contrastRatio(c, ink)));
  return worst(LIGHT_INK) >= worst(DARK_INK) ? LIGHT_INK : DARK_INK;
}

export type AccentCssVariables = Record<
  | "--sw-accent-rgb"
  | "--sw-accent-soft-rgb"
  | "--sw-accent-strong-rgb"
  | "--sw-accent-contrast"
  | "--sw-accent-strong-contrast"
  | "--sw-accent-any-contrast",
  string
>;

export function accentCssVariables(accent: unknown): AccentCssVariables {
  const base = accentOrDefault(accent);
  const strong = shadeColor(base, -0.2);
  return {
    "--sw-accent-rgb": rgbTriplet(base),
    "--sw-accent-soft-rgb": rgbTriplet(shadeColor(base, 0.35)),
    "--sw-accent-strong-rgb": rgbTriplet(strong),
    "--sw-accent-contrast": contrastInk(base),
    "--sw-accent-strong-contrast": contrastInk(strong),
    "--sw-accent-any-contrast": contrastInkForAll([base, strong, blendOver(base, 0.8), blendOver(strong, 0.8)]),
  };
}

export function accentPalette(accent: unknown): { base: string; soft: string; strong: string; contrast: string } {
  const base = accentOrDefault(accent);
  return { base, soft: shadeColor(base, 0.35), strong: shadeColor(base, -0.2), contrast: contrastInk(base) };
}

export function rgbaString(hex: unknown, alpha: number): string {
  const { r, g, b } = rgbOrDefault(hex);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}
