import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createSignInPanelState } from "./signInPanelState";

/** The service's answers by path, each a status and a body. */
function fakeService(answers: Record<string, [number, unknown]>) {
  return vi.fn(async (path: string, _init?: RequestInit) => {
    const [status, body] = answers[path.split("?")[0]] ?? [404, { error: "not here" }];
    return new Response(JSON.stringify(body), { status });
  });
}

function panel(fetchApi: ReturnType<typeof fakeService>) {
  const onEmailToken = vi.fn();
  const onProvider = vi.fn();
  const { st, dispose } = createRoot((dispose) => ({
    st: createSignInPanelState({ fetchApi, label: "Desktop", onProvider, onEmailToken }),
    dispose,
  }));
  return { st, dispose, onEmailToken, onProvider };
}

describe("the sign-in panel's state", () => {
  it("sends the code, verifies it and hands on the token", async () => {
    const fetchApi = fakeService({
      "/api/app-email-code": [200, { data: { id: "p1" } }],
      "/api/app-email-code-verify": [200, { data: { token: "t1" } }],
    });
    const { st, dispose, onEmailToken } = panel(fetchApi);
    st.setEmail(" a@example.com ");
    await st.send();
    expect([st.pendingId(), st.sentTo()]).toEqual(["p1", "a@example.com"]);
    st.setCode("123456");
    await st.verify();
    expect(onEmailToken).toHaveBeenCalledWith("t1");
    expect([st.pendingId(), st.code(), st.busy()]).toEqual([null, "", false]);
    dispose();
  });

  it("shows the service's refusal and stays on the step", async () => {
    const fetchApi = fakeService({ "/api/app-email-code": [429, { error: "Too many codes — wait a minute" }] });
    const { st, dispose } = panel(fetchApi);
    st.setEmail("a@example.com");
    await st.send();
    expect([st.error(), st.pendingId()]).toEqual(["Too many codes — wait a minute", null]);
    dispose();
  });

  it("sends nothing without an address or a code", async () => {
    const fetchApi = fakeService({});
    const { st, dispose } = panel(fetchApi);
    st.setEmail("  ");
    await st.send();
    await st.verify();
    await st.resend();
    expect(fetchApi.mock.calls.filter(([path]) => !path.startsWith("/api/app-signin-config"))).toEqual([]);
    dispose();
  });

  it("resends to the same address, and another address starts over", async () => {
    const fetchApi = fakeService({
      "/api/app-email-code": [200, { data: { id: "p1" } }],
      "/api/app-email-code-resend": [200, { data: { sent: true } }],
    });
    const { st, dispose, onProvider } = panel(fetchApi);
    st.setEmail("a@example.com");
    await st.send();
    await st.resend();
    expect(st.notice()).toBe("A new code is on its way to a@example.com.");
    st.changeEmail();
    expect([st.pendingId(), st.notice(), st.error()]).toEqual([null, "", ""]);
    st.chooseProvider("google");
    expect([st.lastProvider(), onProvider.mock.calls]).toEqual(["google", [["google"]]]);
    dispose();
  });
});
