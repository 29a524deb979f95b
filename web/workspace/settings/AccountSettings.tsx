// The settings tab "Account": the pairings on this machine, the project
// picker, sign-in, pairing and hand-off codes, the server field and the
// service's account pages.
import { For, Show, type Accessor } from "solid-js";
import { connectHeading } from "./accountSettingsModel";
import { createAccountSettingsState } from "./accountSettingsState";
import { PairingRow, smallButton } from "./PairingRow";
import { projectLabel, type ProjectSummary } from "../../server/accountActions";
import { SignInPanel, fieldClass, keepKeysHere } from "./SignInPanel";
import { accountLinks, displayHost, type SignInFetch } from "../../server/signIn";
import type { Pairing } from "../../server/serverLink";

export interface AccountSettingsProps {
  version: Accessor<number>;
  codeInput: Accessor<string>;
  setCodeInput: (text: string) => void;
  authError: Accessor<string>;
  useCode: (text: string) => void;
  switchAccount: (index: number) => void;
  forgetAccount: (index: number) => void;
  onProviderSignIn: (provider: string) => void;
  onEmailToken: (token: string) => void;
  fetchApi: SignInFetch;
  hostLabel: string;
  signingIn: Accessor<boolean>;
  serverUrl: Accessor<string>;
  setServerUrl: (url: string) => void;
  projectName: (id: string) => string | null;
  projects: Accessor<ProjectSummary[]>;
  currentProjectId: Accessor<string | null>;
  bindProject: (id: string) => void;
  openExternal: (url: string) => void;
  listPairings: () => Pairing[];
  activePairingIndex: () => number;
}

const section = "flex flex-col gap-2";
const heading = "text-[11px] font-semibold uppercase tracking-wide text-gray-400";

export function AccountSettings(props: AccountSettingsProps) {
  const state = createAccountSettingsState(props);
  const { pairings, showPicker } = state;

  return (
    <div class="flex flex-col gap-5 text-[12px] text-gray-300" data-testid="account-settings">
      <section class={section}>
        <h3 class={heading}>This machine</h3>
        <Show
          when={pairings().list.length > 0}
          fallback={
            <p>
              <span class="font-medium text-accent-soft">Not connected</span> — editing locally. Sequences stay on this machine; no takes.
            </p>
          }
        >
          <ul class="flex flex-col gap-1">
            <For each={pairings().list}>
              {(pairing, index) => (
                <PairingRow
                  pairing={pairing}
                  index={index()}
                  active={index() === pairings().active}
                  projectName={props.projectName}
                  switchAccount={props.switchAccount}
                  forgetAccount={props.forgetAccount}
                />
              )}
            </For>
          </ul>
        </Show>
        <Show when={showPicker()}>
          <p>Pick a production:</p>
          <div class="flex max-h-40 flex-col gap-1 overflow-y-auto" data-testid="project-picker">
            <For each={props.projects()}>
              {(project) => (
                <button type="button" class={smallButton + " text-left"} onClick={() => props.bindProject(project.id)}>
                  {projectLabel(project)}
                </button>
              )}
            </For>
          </div>
        </Show>
      </section>

      <section class={section}>
        <h3 class={heading}>{connectHeading(pairings().list.length)}</h3>
        <SignInPanel
          signingIn={props.signingIn}
          onProvider={props.onProviderSignIn}
          onEmailToken={props.onEmailToken}
          fetchApi={props.fetchApi}
          label={props.hostLabel}
        />
        <div class="mt-2 flex flex-col gap-1.5 rounded border border-white/10 p-2">
          <h4 class="text-[12px] font-semibold text-gray-100">Or paste a code for one production</h4>
          <p class="text-[11px] text-gray-400">
            No account needed. A manager sends you one from <span class="font-medium text-accent-soft">Connect Device</span>.
          </p>
          <div class="flex gap-1.5">
            <input
              class={fieldClass + " font-mono"}
              placeholder={'{"s":"https://…","c":"qr_…"}'}
              value={props.codeInput()}
              data-testid="pairing-code"
              onInput={(e) => props.setCodeInput(e.currentTarget.value)}
              on:keydown={state.onCodeKey}
              on:paste={state.onCodePaste}
            />
            <button type="button" class={smallButton + " shrink-0"} onClick={() => props.useCode(props.codeInput())}>
              Pair
            </button>
          </div>
        </div>
        <Show when={props.authError()}>
          <p
            role="alert"
            class="rounded border border-red-500/40 bg-red-950/50 px-2 py-1.5 text-[12px] text-red-300"
            data-testid="auth-error"
          >
            {props.authError()}
          </p>
        </Show>
        <details class="text-[11px] text-gray-400">
          <summary class="cursor-pointer select-none">Server: {displayHost(props.serverUrl())}</summary>
          <p class="mt-1">Staging or a dev server only. A pasted code carries its own and overrides this.</p>
          <input
            class={fieldClass + " mt-1 font-mono"}
            value={props.serverUrl()}
            data-testid="server-field"
            onInput={(e) => props.setServerUrl(e.currentTarget.value)}
            on:keydown={keepKeysHere}
          />
        </details>
      </section>

      <section class={section}>
        <h3 class={heading}>Your account</h3>
        <div class="flex gap-2">
          <button type="button" class={smallButton} onClick={() => props.openExternal(accountLinks(props.serverUrl()).privacy)}>
            Privacy Policy
          </button>
          <button
            type="button"
            class={smallButton}
            title="Opens the delete account page in your browser"
            onClick={() => props.openExternal(accountLinks(props.serverUrl()).deleteAccount)}
          >
            Delete Account
          </button>
        </div>
      </section>

      <p class="text-[11px] text-gray-500">Footage always stays on this machine — only sequences sync.</p>
    </div>
  );
}
