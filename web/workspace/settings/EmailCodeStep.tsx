// The sign-in panel's second e-mail step: the code sent to the address, resent
// on request, or another address.
import { Show } from "solid-js";
import { codeBodyText } from "../../server/signIn";
import { fieldClass, keepKeysHere, linkButton, onEnter, primaryButton } from "./signInPanelModel";
import type { SignInPanelState } from "./signInPanelState";

export function EmailCodeStep(props: { state: SignInPanelState }) {
  const st = props.state;
  return (
    <div class="flex flex-col gap-1.5">
      <h4 class="text-[12px] font-semibold text-gray-100">{st.config().email.codeTitle}</h4>
      <p class="text-[12px] text-gray-400">{codeBodyText(st.config().email.codeBody, st.sentTo())}</p>
      <div class="flex gap-1.5">
        <input
          class={fieldClass + " font-mono tracking-[0.4em]"}
          inputmode="numeric"
          autocomplete="one-time-code"
          placeholder={st.config().email.codePlaceholder}
          value={st.code()}
          data-testid="sign-in-code"
          onInput={(e) => st.setCode(e.currentTarget.value)}
          on:keydown={(e: KeyboardEvent) => {
            keepKeysHere(e);
            onEnter(() => void st.verify())(e);
          }}
        />
        <button type="button" class={primaryButton + " shrink-0"} disabled={!st.canVerify()} onClick={() => void st.verify()}>
          {st.config().email.verifyLabel}
        </button>
      </div>
      <div class="flex gap-3">
        <button type="button" class={linkButton} disabled={st.busy()} onClick={() => void st.resend()}>
          {st.config().email.resendLabel}
        </button>
        <button type="button" class={linkButton} onClick={st.changeEmail}>
          {st.config().email.changeEmailLabel}
        </button>
      </div>
      <Show when={st.notice()}>
        <p class="text-[12px] text-green-400">{st.notice()}</p>
      </Show>
    </div>
  );
}
