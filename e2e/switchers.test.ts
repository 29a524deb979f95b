// The project and sequence switchers in the real window against the stand-in:
// bind a project from the header, open another sequence, rename one (Escape
// renames nothing), restore a checkpoint of a sequence that is not open, and
// switch projects with the bin's selection kept.
import { existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";

import { BINARY, Driver, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { StandIn } from "./testing/standIn";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";
import { makeClip } from "./testing/media";

const ACCOUNT = "switchers@example.com";

/** A page script finding the first element under `args[1]` matching `args[2]` whose text starts with `args[0]`. */
const STARTING_WITH = `const root = document.querySelector(args[1]);
  return root && [...root.querySelectorAll(args[2])].find((e) => e.textContent.trim().startsWith(args[0]) && e.getClientRects().length);`;

describe("the switchers", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  let token = "";
  let projectId = "";
  const ids: Record<string, string> = {};
  const service = new StandIn();

  const SEQ = "[data-sequence-switcher]";
  const seqButton = `${SEQ} button[title='Switch sequence, or start a new one']`;
  const text = (selector: string) =>
    s.run<string | null>(`const e = document.querySelector(args[0]); return e ? e.textContent : null;`, selector);
  const press = (start: string, scope: string, tags = "button") => ui.clickAt(STARTING_WITH, start, scope, tags);
  const openMenu = async () => {
    if (!(await text(`${SEQ} [role=menu]`))) await ui.click(seqButton);
    await until("the sequence menu", async () => !!(await text(`${SEQ} [role=menu]`)));
  };
  const nameOnService = async (id: string) =>
    (await service.api<{ name: string }>(`/api/sequence?id=${encodeURIComponent(id)}`, { token })).data.name;

  beforeAll(async () => {
    expect(existsSync(BINARY), "build the shell first (make build)").toBe(true);
    await service.start();
    token = service.cli("--new-token", ACCOUNT);
    projectId = service.cli("--new-project", ACCOUNT, "Harbour Night Shoot");
    for (const name of ["Assembly", "Fine cut"]) {
      ids[name] = (await service.api<{ id: string }>("/api/sequence", { token, method: "POST", body: { projectId, name } })).data.id;
    }
    await service.api("/api/sequence-revision", { token, method: "POST", body: { sequenceId: ids["Fine cut"], note: "Before the trim" } });
    service.cli("--new-project", ACCOUNT, "Rooftop Pickups");

    ({ dir, env } = privateEnv());
    // No Secret Service in the private tree: the shell keeps its key in the key file.
    delete env.DBUS_SESSION_BUS_ADDRESS;
    const helper = buildXInput(dir);
    // Two clips the bin imports in the last test.
    const clips = ["dawn.mp4", "dusk.mp4"].map((name) => join(dir, name));
    // Different pictures: the bin takes one asset per content.
    for (const [clip, source] of [
      [clips[0], "testsrc2"],
      [clips[1], "smptebars"],
    ]) {
      makeClip(clip, { width: 160, height: 90, rate: 30, seconds: 1, pattern: source, preset: "veryfast" });
    }
    const answers = join(dir, "answers.json");
    writeFileSync(answers, JSON.stringify({ open: clips.map((c) => [c]) }));
    driver = new Driver(env);
    s = await driver.start([`--dialog-answers=${answers}`]);
    ui = new UserInput(s, helper, env);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=workspace]");`), 30000);
    // A pairing as an earlier version kept it; the page takes it up on the next start.
    await s.run(
      `localStorage.setItem("lwkwrenly-server", args[0]); localStorage.setItem("lwkwrenly-token", args[1]); setTimeout(() => location.reload(), 0);`,
      service.url,
      token,
    );
    await sleep(500);
    await until("the project switcher", async () => !!(await text("[data-project-switcher]")), 30000);
  });

  afterEach(async (ctx) => {
    if (ctx.task.result?.state === "fail")
      await ui.screenshot(dir, `switchers-failed-${ctx.task.name.replace(/\W+/g, "-")}`).catch(() => undefined);
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it("binds the project chosen in the header, which opens its first sequence", async () => {
    expect(await text("[data-project-switcher] button")).toBe("ProjNo project▾");
    await ui.click("[data-project-switcher] button[title='Switch production']");
    await press("Harbour Night Shoot", "[data-project-switcher] [role=menu]", "[role=menuitem]");
    await until("the bound project", async () => (await text("[data-project-switcher] button")) === "ProjHarbour Night Shoot▾");
    await until("the first sequence", async () => (await text(seqButton)) === "SeqAssembly0:00▾");
    // The switchers take room: the header still keeps to one row (it drops its key hints first).
    const middles = await s.run<number[]>(
      `return [...document.querySelectorAll("[data-testid=workspace-header] button")].map((b) => { const r = b.getBoundingClientRect(); return (r.top + r.bottom) / 2; });`,
    );
    expect(Math.max(...middles) - Math.min(...middles)).toBeLessThan(4);
  });

  it("lists the sequences and opens another one", async () => {
    await openMenu();
    const rows = await s.run<string[]>(
      `return [...document.querySelectorAll(args[0] + " [data-sequence]")].map((r) => r.textContent);`,
      SEQ,
    );
    expect(rows).toEqual(["Assembly0:00just now⟲", "Fine cut0:00just now⟲"]);
    expect(await text(`${SEQ} [role=menu]`)).toContain("＋ New sequenceRename “Assembly”⇪ Import Premiere XML…");
    await ui.screenshot(dir, "switchers-menu");
    await press("Fine cut", `${SEQ} [data-sequence='${ids["Fine cut"]}']`);
    await until("the other sequence", async () => (await text(seqButton)) === "SeqFine cut0:00▾");
    expect(await text(`${SEQ} [role=menu]`)).toBeNull();
  });

  it("renames the open sequence on Enter; Escape, with the blur that follows, renames nothing", async () => {
    await openMenu();
    await press("Rename “Fine cut”", SEQ);
    await until("the rename field", () => s.run<boolean>(`return document.activeElement?.getAttribute("aria-label") === "Sequence name";`));
    await ui.type("Not this");
    await ui.key("Escape");
    await until("the button back", async () => (await text(seqButton)) === "SeqFine cut0:00▾");
    await sleep(500);
    expect(await nameOnService(ids["Fine cut"])).toBe("Fine cut");

    await openMenu();
    await press("Rename “Fine cut”", SEQ);
    await until("the rename field", () => s.run<boolean>(`return document.activeElement?.getAttribute("aria-label") === "Sequence name";`));
    await ui.type("Picture lock");
    await ui.key("Return");
    await until("the renamed sequence", async () => (await nameOnService(ids["Fine cut"])) === "Picture lock");
    await until("the button's new name", async () => (await text(seqButton)) === "SeqPicture lock0:00▾");
  });

  it("lists a sequence's checkpoints and restores one of a sequence that is not open", async () => {
    // Open the other sequence, so the checkpoint's is not the active one.
    await openMenu();
    await press("Assembly", `${SEQ} [data-sequence='${ids["Assembly"]}']`);
    await until("Assembly open", async () => (await text(seqButton)) === "SeqAssembly0:00▾");
    await openMenu();
    await ui.click(`${SEQ} [data-sequence='${ids["Fine cut"]}'] button[title='Checkpoints of this sequence']`);
    await until("the checkpoint", async () => !!(await text(`${SEQ} [data-checkpoint]`)));
    expect(await text(`${SEQ} [role=menu]`)).toBe("← CheckpointsRestoring replaces the sequence.v1just nowBefore the trim");
    const before = (await service.api<{ docRevision: number }>(`/api/sequence?id=${encodeURIComponent(ids["Fine cut"])}`, { token })).data
      .docRevision;
    await ui.click(`${SEQ} [data-checkpoint]`);
    await until("the toast", () => s.run<boolean>(`return document.body.innerText.includes("Checkpoint restored");`));
    const after = await service.api<{ docRevision: number; name: string }>(`/api/sequence?id=${encodeURIComponent(ids["Fine cut"])}`, {
      token,
    });
    expect(after.data.docRevision).toBe(before + 1);
    // The open sequence stays open.
    expect(await text(seqButton)).toBe("SeqAssembly0:00▾");
    await ui.screenshot(dir, "switchers-restored");
  });

  it("keeps the bin's selection and the panels themselves across a project switch", async () => {
    const rows = "[data-panel=bin] [data-bin-asset]";
    for (const n of [1, 2]) {
      await ui.clickAt(STARTING_WITH, "Import", "[data-panel=bin]", "button");
      await until(`${n} clips in the bin`, () => s.run<boolean>(`return document.querySelectorAll(args[0]).length === args[1];`, rows, n));
    }
    const row = (i: number) => `return document.querySelectorAll(args[0])[${i}].querySelector("span[title]");`;
    await ui.clickAt(row(0), rows);
    await ui.clickHolding("Control_L", row(1), rows);
    const selected = () =>
      s.run<boolean[]>(
        `return [...document.querySelectorAll(args[0])].map((r) => (r.closest("[data-bin-asset]") ?? r).classList.contains("bg-accent-20"));`,
        rows,
      );
    await until("both clips selected", async () => (await selected()).join() === "true,true");
    // Marks on the live elements: a panel made again would not carry them.
    await s.run(
      `document.querySelector("[data-panel=bin] [data-bin-list]").dataset.kept = "1"; document.querySelector("[data-testid=program-canvas]").dataset.kept = "1";`,
    );

    await ui.click("[data-project-switcher] button[title='Switch production']");
    await press("Rooftop Pickups", "[data-project-switcher] [role=menu]", "[role=menuitem]");
    await until("the other project", async () => (await text("[data-project-switcher] button")) === "ProjRooftop Pickups▾");
    await until("its sequence list", async () => (await text(seqButton))?.startsWith("Seq") ?? false);
    expect(await selected()).toEqual([true, true]);
    expect(
      await s.run(
        `return [document.querySelector("[data-panel=bin] [data-bin-list]")?.dataset.kept, document.querySelector("[data-testid=program-canvas]")?.dataset.kept];`,
      ),
    ).toEqual(["1", "1"]);
    await ui.screenshot(dir, "switchers-bin-kept");
  });
});
