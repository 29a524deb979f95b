import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultLayout, type WorkspaceLayout } from "./layout";
import { createLayoutManager, LAYOUT_PUSH_MS } from "./layoutManager";
import { libraryForAccount, normalizeLibrary, addLayout, type AccountLibrary, type StoredLibrary } from "./layoutLibrary";
import { createViewRestorer, type ViewTarget } from "./viewRestorer";

function setup(stored: unknown = null, answers: (boolean | Error)[] = []) {
  const saved: StoredLibrary[] = [];
  const sent: AccountLibrary[] = [];
  const applied: WorkspaceLayout[] = [];
  const pending: { resolve: (v: boolean) => void; reject: (e: Error) => void }[] = [];
  let n = 0;
  const manager = createLayoutManager(defaultLayout(), {
    load: () => stored,
    save: (r) => saved.push(structuredClone(r)),
    put: (lib) => {
      sent.push(lib);
      const answer = answers.shift();
      if (answer === undefined) return new Promise<boolean>((resolve, reject) => pending.push({ resolve, reject }));
      return answer instanceof Error ? Promise.reject(answer) : Promise.resolve(answer);
    },
    apply: (l) => applied.push(l),
    newId: () => `n${++n}`,
  });
  return { manager, saved, sent, applied, pending };
}

const withAccent = (accent: string) => ({ ...defaultLayout(), accent });

describe("layout manager", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("keeps changes local until the account has been read, then pushes one second after the last change", async () => {
    const { manager, saved, sent } = setup(null, [true]);
    manager.saveActive(withAccent("#111111"));
    await vi.advanceTimersByTimeAsync(LAYOUT_PUSH_MS * 3);
    expect(sent).toHaveLength(0);
    expect(saved.at(-1)?.unsynced).toBe(true);

    manager.adoptAccount(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toHaveLength(1);
    expect(saved.at(-1)?.unsynced).toBe(false);

    const { manager: m2, sent: s2 } = setup(null, [true]);
    m2.adoptAccount(null);
    m2.saveActive(withAccent("#222222"));
    await vi.advanceTimersByTimeAsync(LAYOUT_PUSH_MS - 10);
    m2.saveActive(withAccent("#333333"));
    await vi.advanceTimersByTimeAsync(LAYOUT_PUSH_MS - 10);
    expect(s2).toHaveLength(1); // only the adopt push so far
    await vi.advanceTimersByTimeAsync(20);
    expect(s2).toHaveLength(2);
    expect(s2[1].layouts[0].layout.accent).toBe("#333333");
  });

  it("keeps the local library when it is unsynced and pushes it; else adopts the account's and applies it", async () => {
    const local = addLayout(normalizeLibrary({ layouts: [] })!, "Local", withAccent("#444444"), "loc")!;
    const account = libraryForAccount(addLayout(normalizeLibrary({ layouts: [] })!, "Remote", withAccent("#555555"), "rem")!);

    const unsynced = setup({ library: libraryForAccount(local), unsynced: true }, [true]);
    unsynced.manager.adoptAccount(account);
    expect(unsynced.sent[0].active).toBe("loc");
    expect(unsynced.applied).toHaveLength(0);

    const synced = setup({ library: libraryForAccount(local), unsynced: false });
    synced.manager.adoptAccount(account);
    expect(synced.manager.activeName()).toBe("Remote");
    expect(synced.applied[0].accent).toBe("#555555");
    expect(synced.sent).toHaveLength(0);
  });

  it("leaves the library unsynced when a push answers after a newer change, or fails", async () => {
    const { manager, sent, saved, pending } = setup();
    manager.adoptAccount(null);
    manager.saveActive(withAccent("#666666"));
    pending[0].resolve(true); // the answer to the adopt push comes after the change
    await vi.advanceTimersByTimeAsync(0);
    expect(saved.at(-1)?.unsynced).toBe(true);
    await vi.advanceTimersByTimeAsync(LAYOUT_PUSH_MS);
    expect(sent).toHaveLength(2);
    pending[1].reject(new Error("offline"));
    await vi.advanceTimersByTimeAsync(0);
    expect(saved.at(-1)?.unsynced).toBe(true);
    manager.flush();
    expect(sent).toHaveLength(3);
  });

  it("switches, creates, renames and removes with the library's rules", () => {
    const { manager, applied } = setup();
    expect(manager.create("Edit", withAccent("#777777"))).toBe(true);
    expect(manager.activeName()).toBe("Edit");
    expect(applied).toHaveLength(0);
    manager.switchTo("default");
    expect(applied.at(-1)?.accent).toBe("#FB702C");
    manager.switchTo("default");
    expect(applied).toHaveLength(1);
    manager.switchTo("n1");
    manager.rename("n1", "Grade");
    expect(manager.activeName()).toBe("Grade");
    manager.remove("n1");
    expect(manager.activeName()).toBe("Default");
    expect(applied).toHaveLength(3);
    const before = manager.library();
    manager.remove("default");
    manager.rename("default", "x");
    expect(manager.library()).toBe(before);
    for (let i = 0; i < 23; i++) manager.create(`L${i}`, defaultLayout());
    expect(manager.create("too many", defaultLayout())).toBe(false);
  });

  it("starts fresh from the initial layout when the stored library does not read", () => {
    const { manager } = setup({ library: { layouts: "broken" }, unsynced: true });
    expect(manager.library().layouts.map((e) => e.id)).toEqual(["default"]);
  });
});

describe("view restorer", () => {
  function target(duration: number) {
    const calls: string[] = [];
    const t: ViewTarget = {
      playhead: () => 0,
      scrubTo: (f) => calls.push(`scrub ${f}`),
      tool: () => "select",
      setTool: (v) => calls.push(`tool ${v}`),
      snapping: () => true,
      setSnapping: (v) => calls.push(`snap ${v}`),
      segmentMode: () => "off",
      setSegmentMode: (v) => calls.push(`mode ${v}`),
      zoom: () => 2,
      setZoom: (v) => calls.push(`zoom ${v}`),
      scrollFrame: () => 0,
      setScrollFrame: (v) => calls.push(`scroll ${v}`),
      programZoom: () => 1,
      setProgramZoom: (v) => calls.push(`pzoom ${v}`),
      focusedPanel: () => "timeline",
      setFocusedPanel: (v) => calls.push(`focus ${v}`),
      durationFrames: () => duration,
    };
    return { t, calls };
  }
  const view = {
    playhead: 40,
    tool: "blade",
    snapping: false,
    segmentMode: "splice",
    zoom: 4,
    scrollFrame: 12,
    programZoom: 2,
    focusedPanel: "source",
  } as const;

  it("applies tool and zooms at once and the playhead at the next document change while the sequence is empty", () => {
    const { t, calls } = target(0);
    const r = createViewRestorer(t);
    r.restore(view);
    expect(calls).toEqual(["tool blade", "snap false", "mode splice", "zoom 4", "pzoom 2", "focus source"]);
    expect(r.pending()).toBe(true);
    r.documentChanged();
    expect(calls.slice(6)).toEqual(["scrub 40", "scroll 12"]);
    r.documentChanged();
    expect(calls).toHaveLength(8);
  });

  it("moves the playhead at once when the sequence has frames", () => {
    const { t, calls } = target(100);
    const r = createViewRestorer(t);
    r.restore(view);
    expect(calls.slice(6)).toEqual(["scrub 40", "scroll 12"]);
    expect(r.pending()).toBe(false);
  });
});
