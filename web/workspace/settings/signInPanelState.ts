// The sign-in panel's state: the service's sign-in texts, the two e-mail
// steps (address, then code) and what each of its buttons does.
import { createSignal, onMount } from "solid-js";
import {
  defaultSignInConfig,
  loadSignInConfig,
  requestEmailCode,
  resendEmailCode,
  verifyEmailCode,
  type SignInConfig,
  type SignInFetch,
} from "../../server/signIn";
import { canSubmit, resendNotice } from "./signInPanelModel";

export interface SignInSteps {
  fetchApi: SignInFetch;
  label: string;
  onProvider: (provider: string) => void;
  onEmailToken: (token: string) => void;
}

export function createSignInPanelState(props: SignInSteps) {
  const [config, setConfig] = createSignal<SignInConfig>(defaultSignInConfig);
  const [email, setEmail] = createSignal("");
  const [code, setCode] = createSignal("");
  const [pendingId, setPendingId] = createSignal<string | null>(null);
  const [sentTo, setSentTo] = createSignal("");
  const [busy, setBusy] = createSignal(false);
  const [error, setError] = createSignal("");
  const [notice, setNotice] = createSignal("");
  const [lastProvider, setLastProvider] = createSignal<string | null>(null);

  onMount(() => {
    void loadSignInConfig(props.fetchApi).then(setConfig);
  });

  async function run<T>(request: () => Promise<T>): Promise<T> {
    setError("");
    setBusy(true);
    try {
      return await request();
    } finally {
      setBusy(false);
    }
  }

  return {
    config,
    email,
    setEmail,
    code,
    setCode,
    pendingId,
    sentTo,
    busy,
    error,
    notice,
    lastProvider,
    canSend: () => canSubmit(email(), busy()),
    canVerify: () => canSubmit(code(), busy()),
    chooseProvider(id: string) {
      setLastProvider(id);
      props.onProvider(id);
    },
    async send(): Promise<void> {
      const address = email().trim();
      if (address === "" || busy()) return;
      const result = await run(() => requestEmailCode(props.fetchApi, address, props.label));
      if (!result.ok) return void setError(result.error);
      setPendingId(result.value);
      setSentTo(address);
      setCode("");
      setNotice("");
    },
    async verify(): Promise<void> {
      const id = pendingId();
      if (id === null || code().trim() === "" || busy()) return;
      const result = await run(() => verifyEmailCode(props.fetchApi, id, code()));
      if (!result.ok) return void setError(result.error);
      setPendingId(null);
      setCode("");
      props.onEmailToken(result.value);
    },
    async resend(): Promise<void> {
      const id = pendingId();
      if (id === null || busy()) return;
      setNotice("");
      const result = await run(() => resendEmailCode(props.fetchApi, id));
      if (!result.ok) return void setError(result.error);
      setNotice(resendNotice(sentTo()));
    },
    changeEmail(): void {
      setPendingId(null);
      setCode("");
      setError("");
      setNotice("");
    },
  };
}

export type SignInPanelState = ReturnType<typeof createSignInPanelState>;
