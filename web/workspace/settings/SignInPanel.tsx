// Sign-in: the identity providers (browser sign-in) and the two e-mail steps.
import { For, Show, createSignal, onMount, type Accessor } from "solid-js";
import {
  codeBodyText,
  defaultSignInConfig,
  loadSignInConfig,
  providerButtonStyle,
  requestEmailCode,
  resendEmailCode,
  verifyEmailCode,
  type SignInConfig,
  type SignInFetch,
} from "../../server/signIn";

export interface SignInPanelProps {
  signingIn: Accessor<boolean>;
  onProvider: (provider: string) => void;
  onEmailToken: (token: string) => void;
  fetchApi: SignInFetch;
  label: string;
}

/** Typing in the tab's fields never reaches the editor's shortcuts. */
export const keepKeysHere = (e: KeyboardEvent) => e.stopPropagation();

export const fieldClass =
  "w-full rounded border border-white/10 bg-black/40 px-2 py-1.5 text-[12px] text-gray-100 outline-none placeholder:text-gray-600 focus:border-accent-60";
const primaryButton =
  "rounded bg-accent px-3 py-1.5 text-[12px] font-medium text-accent-any-contrast disabled:cursor-not-allowed disabled:opacity-40";
const linkButton = "text-[11px] text-gray-400 underline-offset-2 hover:text-gray-200 hover:underline disabled:opacity-40";

export function SignInPanel(props: SignInPanelProps) {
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

  async function send(): Promise<void> {
    const address = email().trim();
    if (address === "" || busy()) return;
    const result = await run(() => requestEmailCode(props.fetchApi, address, props.label));
    if (!result.ok) return void setError(result.error);
    setPendingId(result.value);
    setSentTo(address);
    setCode("");
    setNotice("");
  }

  async function verify(): Promise<void> {
    const id = pendingId();
    if (id === null || code().trim() === "" || busy()) return;
    const result = await run(() => verifyEmailCode(props.fetchApi, id, code()));
    if (!result.ok) return void setError(result.error);
    setPendingId(null);
    setCode("");
    props.onEmailToken(result.value);
  }

  async function resend(): Promise<void> {
    const id = pendingId();
    if (id === null || busy()) return;
    setNotice("");
    const result = await run(() => resendEmailCode(props.fetchApi, id));
    if (!result.ok) return void setError(result.error);
    setNotice(`A new code is on its way to ${sentTo()}.`);
  }

  function changeEmail(): void {
    setPendingId(null);
    setCode("");
    setError("");
    setNotice("");
  }

  const onEnter = (action: () => void) => (e: KeyboardEvent) => {
    if (e.key === "Enter") {
      e.preventDefault();
      action();
    }
  };

  return (
    <div class="flex flex-col gap-2" data-testid="sign-in-panel">
      <h3 class="text-[13px] font-semibold text-gray-100">Sign in to Larkspurworks</h3>
      <p class="text-[12px] text-gray-400">{config().subtitle}</p>
      <div class="flex flex-col gap-1.5">
        <For each={config().providers}>
          {(provider) => (
            <button
              type="button"
              class={`rounded px-3 py-1.5 text-[12px] font-medium disabled:cursor-not-allowed disabled:opacity-50 ${providerButtonStyle(provider.id)}`}
              data-provider={provider.id}
              disabled={props.signingIn()}
              onClick={() => {
                setLastProvider(provider.id);
                props.onProvider(provider.id);
              }}
            >
              {provider.label}
            </button>
          )}
        </For>
      </div>
      <Show when={props.signingIn()}>
        <p class="text-[12px] text-gray-300">Waiting for your browser…</p>
        <p class="text-[11px] text-gray-500">Didn't come back? Paste the code= from the lwkwrenly:// link below.</p>
        <Show when={lastProvider()}>
          {(provider) => (
            <button type="button" class={linkButton + " self-start"} onClick={() => props.onProvider(provider())}>
              Open it again
            </button>
          )}
        </Show>
      </Show>
      <div class="flex items-center gap-2 text-[11px] text-gray-500">
        <span class="h-px flex-1 bg-white/10" />
        {config().dividerLabel}
        <span class="h-px flex-1 bg-white/10" />
      </div>
      <Show
        when={pendingId() !== null}
        fallback={
          <div class="flex gap-1.5">
            <input
              type="email"
              class={fieldClass}
              placeholder={config().email.placeholder}
              value={email()}
              data-testid="sign-in-email"
              onInput={(e) => setEmail(e.currentTarget.value)}
              on:keydown={(e: KeyboardEvent) => {
                keepKeysHere(e);
                onEnter(() => void send())(e);
              }}
            />
            <button
              type="button"
              class={primaryButton + " shrink-0"}
              disabled={busy() || email().trim() === ""}
              onClick={() => void send()}
            >
              {config().email.sendLabel}
            </button>
          </div>
        }
      >
        <div class="flex flex-col gap-1.5">
          <h4 class="text-[12px] font-semibold text-gray-100">{config().email.codeTitle}</h4>
          <p class="text-[12px] text-gray-400">{codeBodyText(config().email.codeBody, sentTo())}</p>
          <div class="flex gap-1.5">
            <input
              class={fieldClass + " font-mono tracking-[0.4em]"}
              inputmode="numeric"
              autocomplete="one-time-code"
              placeholder={config().email.codePlaceholder}
              value={code()}
              data-testid="sign-in-code"
              onInput={(e) => setCode(e.currentTarget.value)}
              on:keydown={(e: KeyboardEvent) => {
                keepKeysHere(e);
                onEnter(() => void verify())(e);
              }}
            />
            <button
              type="button"
              class={primaryButton + " shrink-0"}
              disabled={busy() || code().trim() === ""}
              onClick={() => void verify()}
            >
              {config().email.verifyLabel}
            </button>
          </div>
          <div class="flex gap-3">
            <button type="button" class={linkButton} disabled={busy()} onClick={() => void resend()}>
              {config().email.resendLabel}
            </button>
            <button type="button" class={linkButton} onClick={changeEmail}>
              {config().email.changeEmailLabel}
            </button>
          </div>
          <Show when={notice()}>
            <p class="text-[12px] text-green-400">{notice()}</p>
          </Show>
        </div>
      </Show>
      <Show when={error()}>
        <p role="alert" class="rounded border border-red-500/40 bg-red-950/50 px-2 py-1.5 text-[12px] text-red-300">
          {error()}
        </p>
      </Show>
    </div>
  );
}
