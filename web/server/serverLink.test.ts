import { describe, expect, it, vi } from "vitest";
import { PROTECTED_PREFIX } from "./secretBox";
import { createServerLink, type Pairing } from "./serverLink";
import { fakeSecretShell, memoryStorage } from "./testing/fakes";

const DEFAULT = "https://service.example";

function setup(initial: Record<string, string> = {}, shell = fakeSecretShell()) {
  const storage = memoryStorage(initial);
  const warn = vi.fn();
  const link = createServerLink({ storage: () => storage, secrets: shell.box, warn, defaultServerUrl: DEFAULT });
  const stored = () => JSON.parse(storage.getItem("lwkwrenly-accounts") ?? "null") as Pairing[];
  return { storage, warn, link, stored, shell };
}

const pairing = (serverUrl: string, token: string, projectId: string | null = null, extra: Partial<Pairing> = {}): Pairing => ({
  serverUrl,
  token,
  projectId,
  label: `${projectId ? "Project" : "All projects"} · ${new URL(serverUrl).host}`,
  ...extra,
});

async function sealed(token: string) {
  return fakeSecretShell().box.protect(token);
}

describe("restorePairings", () => {
  it("keeps entries with a text server and token, in order, and unseals their tokens", async () => {
    const raw = [
      { serverUrl: "https://a.example", token: await sealed("tok-a"), projectId: null, label: "A" },
      { serverUrl: "https://b.example", projectId: null, label: "no token" },
      { serverUrl: 7, token: "x" },
      "junk",
      { serverUrl: "https://c.example", token: await sealed("tok-c"), projectId: "p1", label: "C", lastProjectId: "p1" },
    ];
    const { link, stored } = setup({ "lwkwrenly-accounts": JSON.stringify(raw) });
    const connection = await link.restorePairings();
    expect(link.listPairings().map((p) => [p.serverUrl, p.token])).toEqual([
      ["https://a.example", "tok-a"],
      ["https://c.example", "tok-c"],
    ]);
    expect(connection).toEqual({ serverUrl: "https://a.example", token: "tok-a" });
    expect(stored().map((p) => p.token)).toEqual([await sealed("tok-a"), await sealed("tok-c")]);
  });

  it.each([
    ["not JSON", "{oops", true],
    ["not an array", '{"serverUrl":"https://a.example","token":"t"}', false],
  ])("a stored value that is %s gives an empty list", async (_name, value, warned) => {
    const { link, warn, storage } = setup({ "lwkwrenly-accounts": value });
    expect(await link.restorePairings()).toEqual({ serverUrl: DEFAULT, token: null });
    expect(link.activePairingIndex()).toBe(-1);
    expect(warn.mock.calls.map((c) => c[1])).toEqual(warned ? ["wrenly.accounts.restore"] : []);
    expect(storage.getItem("lwkwrenly-accounts")).toBe("[]");
    expect(storage.getItem("lwkwrenly-active")).toBe("-1");
  });

  it("migrates the legacy server and token into one sealed whole-account pairing", async () => {
    const { link, storage, stored } = setup({ "lwkwrenly-server": "http://127.0.0.1:8787//", "lwkwrenly-token": "legacy-tok" });
    const connection = await link.restorePairings();
    expect(link.listPairings()).toEqual([
      { serverUrl: "http://127.0.0.1:8787", token: "legacy-tok", projectId: null, label: "All projects · 127.0.0.1:8787" },
    ]);
    expect(connection).toEqual({ serverUrl: "http://127.0.0.1:8787", token: "legacy-tok" });
    expect(storage.getItem("lwkwrenly-token")).toBeNull();
    expect(storage.getItem("lwkwrenly-server")).toBe("http://127.0.0.1:8787//");
    expect(storage.getItem("lwkwrenly-active")).toBe("0");
    expect(stored()[0].token.startsWith(PROTECTED_PREFIX)).toBe(true);
    expect([...storage.data.values()].join("\n")).not.toContain("legacy-tok");
  });

  it.each([[{ "lwkwrenly-server": "https://a.example" }], [{ "lwkwrenly-token": "tok" }]])(
    "migrates nothing and removes nothing with only one legacy key %j",
    async (initial) => {
      const { link, storage } = setup(initial);
      await link.restorePairings();
      expect(link.listPairings()).toEqual([]);
      expect(storage.getItem("lwkwrenly-token")).toBe(initial["lwkwrenly-token" as keyof typeof initial] ?? null);
    },
  );

  it("rewrites clear-text tokens of earlier versions in protected form", async () => {
    const raw = [pairing("https://a.example", "clear-a"), pairing("https://b.example", "clear-b")];
    const { link, storage, stored } = setup({ "lwkwrenly-accounts": JSON.stringify(raw), "lwkwrenly-active": "1" });
    expect(await link.restorePairings()).toEqual({ serverUrl: "https://b.example", token: "clear-b" });
    expect(storage.getItem("lwkwrenly-accounts")).not.toMatch(/clear-/);
    expect(stored().map((p) => p.token)).toEqual([await sealed("clear-a"), await sealed("clear-b")]);
  });

  it.each<[string | undefined, number, number]>([
    ["1.9", 3, 1],
    ["2", 3, 2],
    ["abc", 3, 0],
    ["-1", 3, 0],
    ["3", 3, 0],
    ["Infinity", 3, 0],
    [undefined, 3, 0],
    ["", 3, 0],
    ["0", 0, -1],
    [undefined, 0, -1],
  ])("active %j with %i pairings selects %i", async (activeText, count, expected) => {
    const raw = await Promise.all(
      Array.from({ length: count }, async (_, i) => ({ ...pairing(`https://s${i}.example`, "t"), token: await sealed(`t${i}`) })),
    );
    const initial: Record<string, string> = { "lwkwrenly-accounts": JSON.stringify(raw) };
    if (activeText !== undefined) initial["lwkwrenly-active"] = activeText;
    const { link, storage } = setup(initial);
    await link.restorePairings();
    expect(link.activePairingIndex()).toBe(expected);
    expect(storage.getItem("lwkwrenly-active")).toBe(String(expected));
  });

  it("with no active pairing uses the stored server without a token", async () => {
    const { link } = setup({ "lwkwrenly-server": "https://other.example/" });
    expect(await link.restorePairings()).toEqual({ serverUrl: "https://other.example", token: null });
  });

  it("keeps storage untouched when a protected token cannot be unsealed", async () => {
    const raw = [
      { ...pairing("https://a.example", ""), token: PROTECTED_PREFIX + "zz-tampered" },
      { ...pairing("https://b.example", ""), token: await sealed("tok-b") },
    ];
    const text = JSON.stringify(raw);
    const { link, storage, warn } = setup({ "lwkwrenly-accounts": text });
    await link.restorePairings();
    expect(link.listPairings().map((p) => p.token)).toEqual(["tok-b"]);
    expect(warn).toHaveBeenCalledWith(expect.anything(), "wrenly.accounts.restore");
    expect(storage.getItem("lwkwrenly-accounts")).toBe(text);
  });

  it("tells when the restored connection is in place, and at once in a window that restores none", async () => {
    const { link } = setup({ "lwkwrenly-accounts": JSON.stringify([pairing("https://a.example", await sealed("tok-a"))]) });
    let settled = false;
    await link.restored();
    const restoring = link.restorePairings();
    void link.restored().then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    await restoring;
    await link.restored();
    expect(settled).toBe(true);
    expect(link.getServerConnection()).toEqual({ serverUrl: "https://a.example", token: "tok-a" });
  });
});

describe("pairing changes", () => {
  it("upsertPairing merges into the same pairing and keeps the last project and sequence", async () => {
    const { link, stored } = setup();
    await link.restorePairings();
    await link.upsertPairing(pairing("https://a.example/", "t1"));
    await link.rememberLastProject(0, "p1");
    await link.rememberLastSequence(0, "s1");
    await link.upsertPairing(pairing("https://b.example", "tb"));
    expect(link.activePairingIndex()).toBe(1);
    await link.upsertPairing({ ...pairing("https://a.example", "t2"), label: "New label" });
    expect(link.activePairingIndex()).toBe(0);
    expect(link.listPairings()[0]).toEqual({
      serverUrl: "https://a.example",
      token: "t2",
      projectId: null,
      label: "New label",
      lastProjectId: "p1",
      lastSequenceId: "s1",
    });
    expect(link.getServerConnection()).toEqual({ serverUrl: "https://a.example", token: "t2" });
    await link.upsertPairing(pairing("https://a.example", "tp", "proj-9"));
    expect(link.listPairings().map((p) => p.projectId)).toEqual([null, null, "proj-9"]);
    expect(link.activePairingIndex()).toBe(2);
    expect(stored().map((p) => p.token)).toEqual([await sealed("t2"), await sealed("tb"), await sealed("tp")]);
  });

  it("rememberLastProject clears the last sequence only when the project changes", async () => {
    const { link } = setup();
    await link.upsertPairing(pairing("https://a.example", "t", null, { lastProjectId: "p1", lastSequenceId: "s1" }));
    await link.rememberLastProject(0, "p1");
    expect(link.activePairing()?.lastSequenceId).toBe("s1");
    await link.rememberLastProject(0, "p2");
    expect(link.activePairing()).toMatchObject({ lastProjectId: "p2", lastSequenceId: null });
    await link.rememberLastProject(5, "p3");
    await link.rememberLastSequence(5, "s3");
    expect(link.listPairings()).toHaveLength(1);
  });

  async function three() {
    const s = setup();
    for (const name of ["a", "b", "c"]) await s.link.upsertPairing(pairing(`https://${name}.example`, `t${name}`));
    return s;
  }

  it.each<[string, number, number, number, string | null]>([
    ["the active one at the end", 2, 2, 1, "https://b.example"],
    ["the active one in the middle", 1, 1, 1, "https://c.example"],
    ["one before the active one", 2, 0, 1, "https://c.example"],
    ["one after the active one", 0, 2, 0, "https://a.example"],
  ])("forgetPairing of %s", async (_name, activeBefore, forget, activeAfter, server) => {
    const { link, storage } = await three();
    link.switchPairing(activeBefore);
    const result = link.forgetPairing(forget);
    expect(link.activePairingIndex()).toBe(activeAfter);
    expect(result?.serverUrl).toBe(server);
    expect(link.getServerConnection().serverUrl).toBe(server);
    await link.settled();
    expect(storage.getItem("lwkwrenly-active")).toBe(String(activeAfter));
    expect(JSON.parse(storage.getItem("lwkwrenly-accounts")!)).toHaveLength(2);
  });

  it("forgetting the only pairing leaves -1 and a connection without a token; a missing index changes nothing", async () => {
    const { link } = setup();
    await link.upsertPairing(pairing("https://a.example", "ta"));
    expect(link.forgetPairing(4)?.serverUrl).toBe("https://a.example");
    expect(link.forgetPairing(0)).toBeNull();
    expect(link.activePairingIndex()).toBe(-1);
    expect(link.getServerConnection()).toEqual({ serverUrl: "https://a.example", token: null });
  });

  it("switchPairing of a missing index returns null and changes nothing", async () => {
    const { link } = await three();
    expect(link.switchPairing(3)).toBeNull();
    expect(link.switchPairing(-1)).toBeNull();
    expect(link.activePairingIndex()).toBe(2);
    expect(link.switchPairing(0)?.token).toBe("ta");
    expect(link.getServerConnection()).toEqual({ serverUrl: "https://a.example", token: "ta" });
  });

  it("setServerConnection keeps the token only for the current server", async () => {
    const { link, storage } = setup();
    await link.upsertPairing(pairing("https://a.example", "ta"));
    link.setServerConnection({ serverUrl: "https://a.example///", token: "ta" });
    expect(link.getServerConnection()).toEqual({ serverUrl: "https://a.example", token: "ta" });
    link.setServerConnection({ serverUrl: "https://evil.example", token: "ta" });
    expect(link.getServerConnection()).toEqual({ serverUrl: "https://evil.example", token: null });
    expect(storage.getItem("lwkwrenly-server")).toBe("https://evil.example");
  });

  it("writes nothing when the secret service is down, so no token rests in the clear", async () => {
    const shell = fakeSecretShell({ down: true });
    const { link, storage, warn } = setup({}, shell);
    await link.upsertPairing(pairing("https://a.example", "secret-token"));
    expect(link.getServerConnection().token).toBe("secret-token");
    expect(storage.getItem("lwkwrenly-accounts")).toBeNull();
    expect(warn).toHaveBeenCalledWith(expect.anything(), "wrenly.accounts.save");
  });

  it("keeps the legacy token key when its migration could not be stored", async () => {
    const shell = fakeSecretShell({ down: true });
    const { link, storage } = setup({ "lwkwrenly-server": "https://a.example", "lwkwrenly-token": "legacy" }, shell);
    await link.restorePairings();
    expect(link.getServerConnection()).toEqual({ serverUrl: "https://a.example", token: "legacy" });
    expect(storage.getItem("lwkwrenly-token")).toBe("legacy");
  });
});
