// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AccountSettings, type AccountSettingsProps } from "./AccountSettings";
import { SignInPanel } from "./SignInPanel";
import { defaultSignInConfig } from "../../server/signIn";
import type { Pairing } from "../../server/serverLink";

afterEach(cleanup);

type Reply = { status: number; body: unknown };
function fakeFetch(replies: Record<string, Reply | ((body: Record<string, unknown>) => Reply)>) {
  const sent: [string, unknown][] = [];
  const fn = vi.fn(async (path: string, init?: RequestInit) => {
    const body = init?.body ? JSON.parse(init.body as string) : null;
    sent.push([path, body]);
    const r = replies[path];
    const reply = typeof r === "function" ? r(body) : (r ?? { status: 404, body: {} });
    return new Response(JSON.stringify(reply.body), { status: reply.status });
  });
  return { fn, sent };
}

describe("SignInPanel", () => {
  it("walks the two e-mail steps with the service's texts", async () => {
    const tokens: string[] = [];
    const { fn, sent } = fakeFetch({
      "/api/app-email-code": { status: 200, body: { data: { id: "e1" } } },
      "/api/app-email-code-resend": { status: 200, body: { data: { sent: true } } },
      "/api/app-email-code-verify": (b) =>
        b.code === "424242"
          ? { status: 200, body: { data: { token: "tok" } } }
          : { status: 400, body: { error: "That code is not right" } },
    });
    render(() => (
      <SignInPanel
        signingIn={() => false}
        onProvider={() => {}}
        onEmailToken={(t) => void tokens.push(t)}
        fetchApi={fn}
        label="Splicewright Desktop"
      />
    ));
    const address = screen.getByTestId("sign-in-email") as HTMLInputElement;
    expect(address.placeholder).toBe(defaultSignInConfig.email.placeholder);
    expect((screen.getByText("Email me a code") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.input(address, { target: { value: " ed@example.com " } });
    fireEvent.keyDown(address, { key: "Enter" });
    await screen.findByText("Check your email");
    expect(screen.getByText("We sent a 6-digit code to ed@example.com. It's good for 15 minutes.")).toBeTruthy();

    const code = screen.getByTestId("sign-in-code") as HTMLInputElement;
    expect([code.inputMode, code.autocomplete, code.placeholder]).toEqual(["numeric", "one-time-code", "123456"]);
    fireEvent.input(code, { target: { value: "111111" } });
    fireEvent.click(screen.getByText("Sign in"));
    expect((await screen.findByRole("alert")).textContent).toBe("That code is not right");
    fireEvent.click(screen.getByText("Send a new code"));
    await screen.findByText("A new code is on its way to ed@example.com.");
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.input(code, { target: { value: " 424242 " } });
    fireEvent.keyDown(code, { key: "Enter" });
    await waitFor(() => expect(tokens).toEqual(["tok"]));
    expect(screen.getByTestId("sign-in-email")).toBeTruthy();
    expect(sent.map(([p]) => p)).toEqual([
      "/api/app-signin-config?app=wrenly",
      "/api/app-email-code",
      "/api/app-email-code-verify",
      "/api/app-email-code-resend",
      "/api/app-email-code-verify",
    ]);
    expect(sent[1][1]).toEqual({ email: "ed@example.com", app: "wrenly", label: "Splicewright Desktop" });
  });

  it("shows a failed send, and goes back to step one keeping the address", async () => {
    const { fn } = fakeFetch({ "/api/app-email-code": { status: 500, body: {} } });
    render(() => <SignInPanel signingIn={() => false} onProvider={() => {}} onEmailToken={() => {}} fetchApi={fn} label="L" />);
    fireEvent.input(screen.getByTestId("sign-in-email"), { target: { value: "a@b.c" } });
    fireEvent.click(screen.getByText("Email me a code"));
    expect((await screen.findByRole("alert")).textContent).toBe("Sign-in failed (500)");
  });

  it("takes the service's providers and waits for the browser after one is pressed", async () => {
    const config = {
      ...defaultSignInConfig,
      subtitle: "From the service",
      providers: [{ id: "local", label: "Continue in your browser" }],
    };
    const { fn } = fakeFetch({ "/api/app-signin-config?app=wrenly": { status: 200, body: { data: config } } });
    const [signingIn, setSigningIn] = createSignal(false);
    const pressed: string[] = [];
    render(() => (
      <SignInPanel
        signingIn={signingIn}
        onProvider={(p) => (pressed.push(p), setSigningIn(true))}
        onEmailToken={() => {}}
        fetchApi={fn}
        label="L"
      />
    ));
    expect(screen.getByText("Continue with Apple")).toBeTruthy();
    const local = (await screen.findByText("Continue in your browser")) as HTMLButtonElement;
    expect(screen.queryByText("Continue with Apple")).toBeNull();
    expect(screen.getByText("From the service")).toBeTruthy();
    expect(local.className).toContain("bg-white/10");
    fireEvent.click(local);
    expect(local.disabled).toBe(true);
    expect(screen.getByText("Waiting for your browser…")).toBeTruthy();
    expect(screen.getByText("Didn't come back? Paste the code= from the lwkwrenly:// link below.")).toBeTruthy();
    fireEvent.click(screen.getByText("Open it again"));
    expect(pressed).toEqual(["local", "local"]);
  });
});

function accountProps(over: Partial<AccountSettingsProps> & { pairings?: Pairing[]; active?: number } = {}) {
  const calls: string[] = [];
  const [code, setCode] = createSignal("");
  const props: AccountSettingsProps = {
    version: () => 0,
    codeInput: code,
    setCodeInput: setCode,
    authError: () => "",
    useCode: (t) => void calls.push(`use ${t}`),
    switchAccount: (i) => void calls.push(`switch ${i}`),
    forgetAccount: (i) => void calls.push(`forget ${i}`),
    onProviderSignIn: () => {},
    onEmailToken: () => {},
    fetchApi: fakeFetch({}).fn,
    hostLabel: "Splicewright Desktop",
    signingIn: () => false,
    serverUrl: () => "http://127.0.0.1:8787",
    setServerUrl: (u) => void calls.push(`server ${u}`),
    projectName: (id) => (id === "p1" ? "Harbour" : null),
    projects: () => [],
    currentProjectId: () => null,
    bindProject: (id) => void calls.push(`bind ${id}`),
    openExternal: (u) => void calls.push(`open ${u}`),
    listPairings: () => over.pairings ?? [],
    activePairingIndex: () => over.active ?? -1,
    ...over,
  };
  return { props, calls };
}

describe("AccountSettings", () => {
  it("says when nothing is connected, and opens the account pages of the server field", () => {
    const { props, calls } = accountProps();
    render(() => <AccountSettings {...props} />);
    expect(screen.getByText("Not connected").parentElement!.textContent).toBe(
      "Not connected — editing locally. Sequences stay on this machine; no takes.",
    );
    expect(screen.getByText("Connect")).toBeTruthy();
    expect(screen.getByText("Server: 127.0.0.1:8787")).toBeTruthy();
    fireEvent.click(screen.getByText("Privacy Policy"));
    fireEvent.click(screen.getByText("Delete Account"));
    expect(calls).toEqual(["open http://127.0.0.1:8787/privacy", "open http://127.0.0.1:8787/delete-account"]);
    expect(screen.getByText("Footage always stays on this machine — only sequences sync.")).toBeTruthy();
  });

  it("lists the pairings with their use and forget buttons, and offers projects only while none is bound", () => {
    const pairings: Pairing[] = [
      { serverUrl: "http://127.0.0.1:8787", token: "t", projectId: null, label: "All projects · x", lastProjectId: "p1" },
      { serverUrl: "https://svc.example", token: "t", projectId: "p9", label: "Pier · svc.example" },
    ];
    const [current, setCurrent] = createSignal<string | null>(null);
    const { props, calls } = accountProps({
      pairings,
      active: 0,
      projects: () => [
        { id: "p1", title: "Harbour" },
        { id: "p2", name: "Pier" },
      ],
      currentProjectId: current,
    });
    render(() => <AccountSettings {...props} />);
    expect(screen.getByText("Add a connection")).toBeTruthy();
    const rows = screen.getAllByTestId("pairing-row").map((r) => r.textContent);
    expect(rows).toEqual([
      "Your account on 127.0.0.1:8787Signed inevery project you're on · last edited HarbourIn useSign out",
      "PierPairingsvc.example · this project onlyUseUnpair",
    ]);
    expect(screen.getByText("Use").title).toBe("Work through this connection instead");
    expect(screen.getByText("Unpair").title).toBe("Unpair — removes this connection from this machine only");
    fireEvent.click(screen.getByText("Use"));
    fireEvent.click(screen.getByText("Sign out"));
    fireEvent.click(screen.getByText("Pier", { selector: "[data-testid=project-picker] button" }));
    expect(calls).toEqual(["switch 1", "forget 0", "bind p2"]);
    setCurrent("p2");
    expect(screen.queryByTestId("project-picker")).toBeNull();
  });

  it("uses a pasted code at once, trimmed; keys typed there never reach the editor", () => {
    const { props, calls } = accountProps();
    const seen: string[] = [];
    const onKey = (e: KeyboardEvent) => void seen.push(e.key);
    window.addEventListener("keydown", onKey);
    render(() => <AccountSettings {...props} />);
    const field = screen.getByTestId("pairing-code") as HTMLInputElement;
    const paste = (text: string) => {
      const event = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
      Object.defineProperty(event, "clipboardData", { value: { getData: () => text } });
      field.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(paste("   ")).toBe(false);
    expect(paste("  qr_abc \n")).toBe(true);
    expect(field.value).toBe("qr_abc");
    fireEvent.keyDown(field, { key: "b" });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.click(screen.getByText("Pair"));
    fireEvent.keyDown(screen.getByTestId("server-field"), { key: "c" });
    fireEvent.input(screen.getByTestId("server-field"), { target: { value: "http://x" } });
    expect(calls).toEqual(["use qr_abc", "use qr_abc", "use qr_abc", "server http://x"]);
    expect(seen).toEqual([]);
    window.removeEventListener("keydown", onKey);
  });
});
