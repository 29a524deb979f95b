// Work the first picture does not need (loading the code of dialogs and tabs
// shown later) waits until the page has drawn once.
export function afterFirstPaint(work: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(work, 0);
    return;
  }
  requestAnimationFrame(() => setTimeout(work, 0));
}
