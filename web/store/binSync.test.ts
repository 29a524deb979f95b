import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { emptyBinState, type BinState } from "../model/binState";
import { setRequestToast } from "../server/apiRequest";
import { BIN_SAVE_MS, createBinSync } from "./binSync";
import type { ProjectBinding } from "./records";
import { fakeService } from "./testing/fakeService";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  setRequestToast(() => {});
});
afterEach(() => vi.useRealTimers());

const FOLDERS: BinState = { folders: [{ id: "f1", name: "Selects", parentId: null }], assignments: {} } as unknown as BinState;

function binSyncFor(projectId: string | null) {
  const service = fakeService();
  service.on("GET /api/wrenly-bin", () => ({ body: { data: { state: FOLDERS } } }));
  service.on("PUT /api/wrenly-bin", () => ({ body: { data: {} } }));
  let binding: ProjectBinding | null = projectId ? { projectId } : null;
  let folders = emptyBinState();
  let editable = true;
  const sync = createBinSync({
    bound: () => binding,
    editable: () => editable,
    binFolders: () => folders,
    setBinFolders: (s) => void (folders = s),
    track: (w) => w,
  });
  return {
    sync,
    service,
    folders: () => folders,
    bind: (id: string | null) => void (binding = id ? { projectId: id } : null),
    setEditable: (on: boolean) => void (editable = on),
  };
}

describe("bin folders on the service", () => {
  it("loads a project's folders, but not once another project is bound", async () => {
    const a = binSyncFor("p1");
    await a.sync.load("p1");
    expect([a.sync.loaded(), a.folders()]).toEqual([true, FOLDERS]);
    const b = binSyncFor("p1");
    const loading = b.sync.load("p1");
    b.bind("p2");
    await loading;
    expect([b.sync.loaded(), b.folders()]).toEqual([false, emptyBinState()]);
  });

  it("saves once after the last change, to the project bound when it was scheduled", async () => {
    const { sync, service, bind } = binSyncFor("p1");
    sync.scheduleBinSave();
    vi.advanceTimersByTime(BIN_SAVE_MS - 1);
    sync.scheduleBinSave();
    bind("p2");
    vi.advanceTimersByTime(BIN_SAVE_MS);
    await vi.waitFor(() => expect(service.sent("PUT /api/wrenly-bin")).toHaveLength(1));
    expect(service.sent("PUT /api/wrenly-bin")[0].body).toEqual({ projectId: "p1", state: emptyBinState() });
  });

  it("sends nothing unbound or view-only; a flush sends a pending save now, a reset drops it", async () => {
    const { sync, service, bind, setEditable } = binSyncFor(null);
    sync.scheduleBinSave();
    bind("p1");
    setEditable(false);
    sync.scheduleBinSave();
    setEditable(true);
    sync.flush();
    expect(service.sent("PUT /api/wrenly-bin")).toHaveLength(0);
    sync.scheduleBinSave();
    sync.flush();
    sync.scheduleBinSave();
    sync.reset();
    vi.advanceTimersByTime(BIN_SAVE_MS);
    await new Promise((r) => setImmediate(r));
    expect(service.sent("PUT /api/wrenly-bin")).toHaveLength(1);
  });
});
