// The settings tab "Account": the pairings on this machine, the project
// picker, sign-in, pairing and hand-off codes, the server field and the
// service's account pages.
import { For, Show, createMemo, type Accessor } from "solid-js";
import { projectLabel, type ProjectSummary } from "../../server/accountActions";
import { SignInPanel, fieldClass, keepKeysHere } from "./SignInPanel";
import { accountLinks, describePairing, displayHost, type SignInFetch } from "../../server/signIn";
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

const smallButton = "rounded border border-white/10 bg-white/5 px-2 py-0.5 text-[11px] text-gray-200 hover:bg-white/10";
const section = "flex flex-col gap-2";
const heading = "text-[11px] font-semibold uppercase tracking-wide text-gray-400";

export function AccountSettings(props: AccountSettingsProps) {
  const pairings = createMemo(() => {
    props.version();
    return { list: props.listPairings(), active: props.activePairingIndex() };
  });
  const activePairing = () => pairings().list[pairings().active] ?? null;
  const showPicker = () => !activePairing()?.projectId && !props.currentProjectId() && props.projects().length > 0;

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
              {(pairing, index) => {
                const row = () => describePairing(pairing, props.projectName);
                const isActive = () => index() === pairings().active;
                return (
                  <li
                    class={`flex items-center gap-2 rounded border px-2 py-1.5 ${isActive() ? "border-accent-60 bg-accent-10" : "border-white/10"}`}
                    data-testid="pairing-row"
                  >
                    <div class="min-w-0 flex-1">
                      <div class="flex items-center gap-1.5">
                        <span class="truncate font-medium text-gray-100" title={pairing.serverUrl}>
                          {row().title}
                        </span>
                        <span
                          class={`rounded px-1 text-[10px] ${row().kind === "Signed in" ? "bg-green-900/60 text-green-300" : "bg-white/10 text-gray-400"}`}
                        >
                          {row().kind}
                        </span>
                      </div>
                      <div class="truncate text-[11px] text-gray-500">{row().detail}</div>
                    </div>
                    <Show
                      when={isActive()}
                      fallback={
                        <button
                          type="button"
                          class={smallButton}
                          title="Work through this connection instead"
                          onClick={() => props.switchAccount(index())}
                        >
                          Use
                        </button>
                      }
                    >
                      <span class="text-[11px] text-accent-soft">In use</span>
                    </Show>
                    <button
                      type="button"
                      class={smallButton}
                      title={`${row().forget} — removes this connection from this machine only`}
                      onClick={() => props.forgetAccount(index())}
                    >
                      {row().forget}
                    </button>
                  </li>
                );
              }}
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
        <h3 class={heading}>{pairings().list.length > 0 ? "Add a connection" : "Connect"}</h3>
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
              on:keydown={(e: KeyboardEvent) => {
                keepKeysHere(e);
                if (e.key === "Enter") {
                  e.preventDefault();
                  props.useCode((e.currentTarget as HTMLInputElement).value);
                }
              }}
              on:paste={(e: ClipboardEvent) => {
                const text = e.clipboardData?.getData("text") ?? "";
                if (text.trim() === "") return;
                e.preventDefault();
                props.setCodeInput(text.trim());
                props.useCode(text.trim());
              }}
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
