// The assistant in the real window against the stand-in: a project bound by
// signing in, a marker added by a plain request (its tool step shown before
// the reply, the marker drawn on the timeline), a clip shown by name, and the
// conversation deleted from the history.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, privateEnv, removeDir, request, Session, sleep, until } from "./testing/harness";
import { StandIn, useServer } from "./testing/standIn";
import { UserInput } from "./testing/ui";
import { buildXInput } from "./testing/xinput";
import { makeClip } from "./testing/media";

const ACCOUNT = "assistant@example.com";
const STORE = `const store = window.__splicewrightStore; if (!store) return null;`;
const PANEL = "[data-testid=assistant-panel]";

describe("the assistant panel", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let ui: UserInput;
  const service = new StandIn();
  let token = "";
  let projectId = "";
  let sequenceId = "";

  const workspace = () =>
    until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 30000);
  const panelText = () => s.run<string>(`return document.querySelector(args[0])?.textContent ?? "";`, PANEL);
  const ask = async (request: string) => {
    await ui.typeInto(`${PANEL} textarea`, request);
    await ui.key("Return");
  };
  /** Runs `body`, screenshots the window when it fails. */
  const shot = async <T>(name: string, body: () => Promise<T>): Promise<T> => {
    try {
      return await body();
    } catch (e) {
      await ui.screenshot(dir, `${name}-failed`).catch(() => undefined);
      throw e;
    }
  };

  beforeAll(async () => {
    await service.start();
    projectId = service.cli("--new-project", ACCOUNT, "Harbour Night Shoot");
    token = service.cli("--new-token", ACCOUNT);
    sequenceId = (await service.api<{ id: string }>("/api/sequence", { token, method: "POST", body: { projectId } })).data.id;
    ({ dir, env } = privateEnv());
    // Two clips of one uploaded file cut on V1: "Pier wide" from frame 0, "Boat close" from frame 48.
    const file = join(dir, "harbour.mp4");
    makeClip(file, { width: 320, height: 180, rate: 24, frames: { count: 96 }, preset: "ultrafast" });
    const bytes = readFileSync(file);
    const info = {
      durationSec: 4,
      hasVideo: true,
      hasAudio: false,
      width: 320,
      height: 180,
      frameRate: { num: 24, den: 1 },
      isVfr: false,
      nbFrames: 96,
    };
    const started = await service.api<{ mediaId: string; uploadUrl: string }>("/api/project-media", {
      token,
      method: "POST",
      body: {
        projectId,
        mimeType: "video/mp4",
        mediaType: "video",
        size: bytes.length,
        originalName: "harbour.mp4",
        ext: "mp4",
        media: info,
        ptsTable: null,
      },
    });
    expect((await request(started.data.uploadUrl, { method: "PUT", headers: { "Content-Type": "video/mp4" }, body: bytes })).status).toBe(
      200,
    );
    const mediaId = started.data.mediaId;
    expect(
      (await service.api("/api/project-media-confirm", { token, method: "POST", body: { projectId, mediaId, size: bytes.length } })).status,
    ).toBe(200);
    const opened = await service.api<{ doc: Record<string, unknown> }>(`/api/sequence?id=${sequenceId}`, { token });
    const doc = opened.data.doc;
    doc.media = { m1: { kind: "projectMedia", id: mediaId, info, ptsTable: null } };
    const clip = {
      trackId: "trk_v1",
      mediaId: "m1",
      role: "video",
      recDur: 48,
      linkedGroupId: null,
      gainDb: 0,
      opacity: 1,
      color: null,
      transform: null,
      keyframes: null,
      speed: null,
    };
    doc.clips = [
      { ...clip, id: "c_pier", recStart: 0, srcIn: 0, label: "Pier wide" },
      { ...clip, id: "c_boat", recStart: 48, srcIn: 48, label: "Boat close" },
    ];
    const put = await service.api("/api/sequence", { token, method: "PUT", body: { id: sequenceId, baseRevision: 1, doc } });
    expect(put.status, put.error).toBe(200);

    delete env.DBUS_SESSION_BUS_ADDRESS;
    const helper = buildXInput(dir);
    driver = new Driver(env);
    s = await driver.start();
    ui = new UserInput(s, helper, env);
    await workspace();
    await useServer(s, service.url);

    // Sign in by e-mail code and bind the project.
    await shot("assistant-sign-in", async () => {
      await ui.clickSelectorUntil("the settings", "[data-testid=open-settings]", () =>
        s.run<boolean>(`return !!document.querySelector("[role=dialog][aria-label=Settings]");`),
      );
      await ui.clickTextUntil("the Account tab", "Account", "[role=dialog]", () =>
        s.run<boolean>(`return !!document.querySelector("[data-testid=account-settings]")?.textContent.includes("Not connected");`),
      );
      // The tab lays itself out as the service's sign-in texts arrive: wait for the field to stay put.
      let last = "";
      await until("the e-mail field to settle", async () => {
        const at = await s.run<string>(
          `return JSON.stringify(document.querySelector("[data-testid=sign-in-email]")?.getBoundingClientRect());`,
        );
        const settled = at === last;
        last = at;
        if (!settled) await sleep(300);
        return settled;
      });
      await ui.typeInto("[data-testid=sign-in-email]", ACCOUNT);
      await ui.key("Return");
      const code = await until("the e-mail code", async () => service.emailCode(ACCOUNT));
      await ui.typeInto("[data-testid=sign-in-code]", code);
      await ui.key("Return");
      await ui.clickTextUntil("the binding", "Harbour Night Shoot", "[data-testid=project-picker]", () =>
        s.run<boolean>(`return JSON.parse(localStorage.getItem("lwkwrenly-accounts") || "[]")[0]?.lastProjectId === args[0];`, projectId),
      );
      await until("the sequence to open", () =>
        s.run<boolean>(`${STORE} return store.activeSequenceId() === args[0] && store.activeDoc().clips.length === 2;`, sequenceId),
      );
      await ui.clickSelectorUntil("the settings to close", '[role=dialog][aria-label=Settings] [title="Close (Esc)"]', () =>
        s.run<boolean>(`return !document.querySelector("[role=dialog][aria-label=Settings]");`),
      );
    });
  });

  afterAll(async () => {
    await driver?.stop();
    await service.stop();
    if (dir) removeDir(dir);
  });

  it("adds a marker from a plain request: the tool step comes before the reply and the marker is drawn on the timeline", async () => {
    await ui.click('[title="Toggle the AI assistant"]');
    await until("the hint", async () =>
      (await panelText()).includes('Ask for edits in plain language — "cut the first clip at 2 seconds"'),
    );
    // Every record the stream delivers, in the order the panel saw it.
    await s.run(`
      window.__chatSeen = [];
      new MutationObserver(() => {
        const steps = document.querySelectorAll("${PANEL} [data-testid=assistant-step]").length;
        const replies = document.querySelectorAll("${PANEL} [data-role=assistant]").length;
        const last = window.__chatSeen.at(-1);
        if (!last || last.steps !== steps || last.replies !== replies) window.__chatSeen.push({ steps, replies });
      }).observe(document.querySelector("${PANEL}"), { childList: true, subtree: true });`);

    await shot("assistant-marker", async () => {
      await ask("add a marker at 00:00:01:00 named Cue");
      await until("the reply", async () => (await panelText()).includes('Added the marker "Cue" at 00:00:01:00.'), 20000);
    });
    const answer = await s.run<{ steps: string[]; reply: string; via: string }>(`
      const a = [...document.querySelectorAll("${PANEL} [data-role=assistant]")].at(-1);
      return { steps: [...a.querySelectorAll("[data-testid=assistant-step]")].map((e) => e.textContent),
               reply: a.querySelector(".chat-md").innerHTML, via: a.lastElementChild.textContent };`);
    expect(answer).toEqual({
      steps: ["✓ Add marker at 00:00:01:00"],
      reply: '<p>Added the marker "Cue" at 00:00:01:00.</p>',
      via: "via Sequence editor",
    });
    // The step stood in the panel (live, then in the answer) before the answer itself.
    const seen = await s.run<{ steps: number; replies: number }[]>(`return window.__chatSeen;`);
    const firstStep = seen.findIndex((r) => r.steps > 0);
    const firstReply = seen.findIndex((r) => r.replies > 0);
    expect(firstStep).toBeGreaterThanOrEqual(0);
    expect(firstStep).toBeLessThan(firstReply);
    expect(seen[firstStep].replies).toBe(0);

    // The editor re-opened the service's new revision, and the timeline draws the marker at frame 24.
    const marker = await until(
      "the marker in the editor",
      () =>
        s.run<{ frame: number; color: string } | null>(`${STORE} return store.activeDoc().markers.find((m) => m.label === "Cue") ?? null;`),
      20000,
    );
    expect(marker.frame).toBe(24);
    const stored = await service.api<{ docRevision: number; doc: { markers: { frame: number; label: string }[] } }>(
      `/api/sequence?id=${sequenceId}`,
      { token },
    );
    expect(stored.data.docRevision).toBe(3);
    expect(stored.data.doc.markers.map((m) => [m.frame, m.label])).toEqual([[24, "Cue"]]);
    const flag = await until("the flag on the canvas", () =>
      s.run<number[] | null>(
        `${STORE}
         const c = document.querySelector("[data-testid=timeline-canvas] canvas");
         const ratio = c.width / c.getBoundingClientRect().width;
         const x = Math.round((args[0] - store.scrollFrame()) * store.zoom() * ratio);
         const px = [...c.getContext("2d").getImageData(x, Math.round(2 * ratio), 1, 1).data];
         const want = args[1].match(/[0-9a-f]{2}/gi).map((h) => parseInt(h, 16));
         return px.slice(0, 3).every((v, i) => Math.abs(v - want[i]) <= 8) ? px : null;`,
        marker.frame,
        marker.color,
      ),
    );
    expect(flag[3]).toBe(255);
    await ui.screenshot(dir, "assistant-marker");
  });

  it("shows the clips named by a word: selected, with the playhead at the first one's start", async () => {
    await shot("assistant-show", async () => {
      await ask("show the clips named boat");
      await until("the reply", async () => (await panelText()).includes("Selected 1 clip(s); the playhead is at the first."), 20000);
      await until(
        "the selection and the playhead",
        () => s.run<boolean>(`${STORE} return store.selection().clipIds.join() === "c_boat" && store.playhead() === 48;`),
        20000,
      );
    });
    const answer = await s.run<string>(`return [...document.querySelectorAll("${PANEL} [data-role=assistant]")].at(-1).textContent;`);
    expect(answer).toBe('✓ Show 1 clip(s) named "boat"Selected 1 clip(s); the playhead is at the first.via Sequence editor');
    // A show changes nothing stored.
    expect((await service.api<{ docRevision: number }>(`/api/sequence?id=${sequenceId}`, { token })).data.docRevision).toBe(3);
    await ui.screenshot(dir, "assistant-show");
  });

  it("lists the conversation in the history and deletes it there", async () => {
    const listed = (await service.api<{ id: string }[]>(`/api/chat-conversation?projectId=${projectId}`, { token })).data;
    expect(listed).toHaveLength(1);
    const convo = listed[0].id;
    await ui.click('[title="Conversation history"]');
    await shot("assistant-history", async () => {
      await until("the history row", () =>
        s.run<string | null>(`return document.querySelector(args[0])?.textContent ?? null;`, `[data-conversation="${convo}"]`),
      );
    });
    expect(await s.run<string>(`return document.querySelector(args[0]).textContent;`, `[data-conversation="${convo}"]`)).toContain(
      "add a marker at 00:00:01:00 named Cue",
    );
    // The delete button shows while the pointer is over the row.
    await ui.hover(`return document.querySelector(args[0]);`, `[data-conversation="${convo}"]`);
    await until("the delete button", () =>
      s.run<boolean>(
        `return getComputedStyle(document.querySelector("[data-testid=assistant-history] [title='Delete conversation']")).visibility === "visible";`,
      ),
    );
    await ui.click("[data-testid=assistant-history] [title='Delete conversation']");
    // The conversation shown is gone: the panel starts a new chat, and the history has nothing left.
    await shot("assistant-deleted", async () => {
      await until("the new chat", async () => (await panelText()).includes("Ask for edits in plain language"));
      expect(await s.run<number>(`return document.querySelectorAll("${PANEL} [data-role]").length;`)).toBe(0);
      await ui.click('[title="Conversation history"]');
      await until("the empty history", async () => (await panelText()).includes("No saved conversations for this project yet."));
    });
    const left = await service.api<unknown[]>(`/api/chat-conversation?projectId=${projectId}`, { token });
    expect(left.data).toEqual([]);
    await ui.screenshot(dir, "assistant-history-empty");
  });
});
