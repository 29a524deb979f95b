// One pairing on this machine in the account tab: what it reaches, and its
// use and forget buttons.
import { Show } from "solid-js";
import { describePairing } from "../../server/signIn";
import type { Pairing } from "../../server/serverLink";
import { kindBadgeClass } from "./accountSettingsModel";

export const smallButton = "rounded border border-white/10 bg-white/5 px-2 py-0.5 text-[11px] text-gray-200 hover:bg-white/10";

export function PairingRow(props: {
  pairing: Pairing;
  index: number;
  active: boolean;
  projectName: (id: string) => string | null;
  switchAccount: (index: number) => void;
  forgetAccount: (index: number) => void;
}) {
  const pairing = props.pairing;
  const row = () => describePairing(pairing, props.projectName);
  const isActive = () => props.active;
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
          <span class={kindBadgeClass(row().kind)}>{row().kind}</span>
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
            onClick={() => props.switchAccount(props.index)}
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
        onClick={() => props.forgetAccount(props.index)}
      >
        {row().forget}
      </button>
    </li>
  );
}
