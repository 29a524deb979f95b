// Work the first picture does not need (loading the code of dialogs and tabs
// shown later) waits until the page has drawn once. The first frame is on the
// screen when the one after it begins: before that its painting, on other
// threads, would share the processor with this work.
export function afterFirstPaint(work: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(work, 0);
    return;
  }
  requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(work, 0)));
}
