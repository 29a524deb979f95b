// Work the first picture does not need (loading the code of dialogs and tabs
// shown later, start-up reads that fill the editor in) waits until the page
// has drawn once. A page that is not drawn (a hidden window gets no frames)
// still runs it, a moment later.
const LATEST_MS = 1000;

export function afterFirstPaint(work: () => void): void {
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(work, 0);
    return;
  }
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    clearTimeout(latest);
    work();
  };
  const latest = setTimeout(run, LATEST_MS);
  requestAnimationFrame(() => setTimeout(run, 0));
}
