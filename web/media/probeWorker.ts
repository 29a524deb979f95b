// The probe worker's entry. WebKit evaluates a module worker's entry again
// when a chunk it loads imports from it, which would give the worker two
// message handlers; so the entry only loads the real one, keeping what the
// page sends meanwhile.
const early: MessageEvent[] = [];
const scope = globalThis as unknown as { onmessage: ((e: MessageEvent) => void) | null };
scope.onmessage = (e) => early.push(e);
void import("./probeWorkerMain").then(({ handle }) => {
  scope.onmessage = handle;
  for (const e of early) handle(e);
});
