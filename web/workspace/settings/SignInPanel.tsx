// Sign-in: the identity providers (browser sign-in) and the two e-mail steps.
import { For, Show, type Accessor } from "solid-js";
import { EmailCodeStep } from "./EmailCodeStep";
import { createSignInPanelState } from "./signInPanelState";
import { fieldClass, keepKeysHere, linkButton, onEnter, primaryButton } from "./signInPanelModel";
import { providerButtonStyle, type SignInFetch } from "../../server/signIn";

export { fieldClass, keepKeysHere };

export interface SignInPanelProps {
  signingIn: Accessor<boolean>;
  onProvider: (provider: string) => void;
  onEmailToken: (token: string) => void;
  fetchApi: SignInFetch;
  label: string;
}

export function SignInPanel(props: SignInPanelProps) {
  const st = createSignInPanelState(props);
  const { config, email, error } = st;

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
              onClick={() => st.chooseProvider(provider.id)}
            >
              {provider.label}
            </button>
          )}
        </For>
      </div>
      <Show when={props.signingIn()}>
        <p class="text-[12px] text-gray-300">Waiting for your browser…</p>
        <p class="text-[11px] text-gray-500">Didn't come back? Paste the code= from the lwkwrenly:// link below.</p>
        <Show when={st.lastProvider()}>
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
        when={st.pendingId() !== null}
        fallback={
          <div class="flex gap-1.5">
            <input
              type="email"
              class={fieldClass}
              placeholder={config().email.placeholder}
              value={email()}
              data-testid="sign-in-email"
              onInput={(e) => st.setEmail(e.currentTarget.value)}
              on:keydown={(e: KeyboardEvent) => {
                keepKeysHere(e);
                onEnter(() => void st.send())(e);
              }}
            />
            <button type="button" class={primaryButton + " shrink-0"} disabled={!st.canSend()} onClick={() => void st.send()}>
              {config().email.sendLabel}
            </button>
          </div>
        }
      >
        <EmailCodeStep state={st} />
      </Show>
      <Show when={error()}>
        <p role="alert" class="rounded border border-red-500/40 bg-red-950/50 px-2 py-1.5 text-[12px] text-red-300">
          {error()}
        </p>
      </Show>
    </div>
  );
}
