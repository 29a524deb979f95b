// 2D contexts of canvases shown in the page. WebKitGTK backs a plain 2D canvas
// with a composited layer; one inside a rounded, clipping box (a rounded
// panel frame, say) makes every composite of the page clip through it,
// about 50 ms a frame under the software renderer. A canvas read back often
// is painted with the page instead, which costs nothing between its redraws.
export function pageCanvas2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
  return canvas.getContext?.("2d", { willReadFrequently: true }) ?? null;
}
