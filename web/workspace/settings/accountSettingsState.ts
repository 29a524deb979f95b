// The account tab's state: the pairings on this machine (read again when the
// version moves), the one in use, and the pairing-code field's keys and pastes.
import { createMemo, type Accessor } from "solid-js";
import type { ProjectSummary } from "../../server/accountActions";
import type { Pairing } from "../../server/serverLink";
import { pastedCode, showProjectPicker } from "./accountSettingsModel";
import { keepKeysHere } from "./signInPanelModel";

export interface AccountPairings {
  version: Accessor<number>;
  listPairings: () => Pairing[];
  activePairingIndex: () => number;
  currentProjectId: Accessor<string | null>;
  projects: Accessor<ProjectSummary[]>;
  setCodeInput: (text: string) => void;
  useCode: (text: string) => void;
}

export function createAccountSettingsState(props: AccountPairings) {
  const pairings = createMemo(() => {
    props.version();
    return { list: props.listPairings(), active: props.activePairingIndex() };
  });
  const activePairing = () => pairings().list[pairings().active] ?? null;
  return {
    pairings,
    activePairing,
    showPicker: () => showProjectPicker(activePairing(), props.currentProjectId(), props.projects().length),
    /** Enter pairs with what is typed; no key reaches the editor. */
    onCodeKey(e: KeyboardEvent) {
      keepKeysHere(e);
      if (e.key === "Enter") {
        e.preventDefault();
        props.useCode((e.currentTarget as HTMLInputElement).value);
      }
    },
    /** A pasted code pairs at once. */
    onCodePaste(e: ClipboardEvent) {
      const code = pastedCode(e.clipboardData?.getData("text") ?? "");
      if (code === null) return;
      e.preventDefault();
      props.setCodeInput(code);
      props.useCode(code);
    },
  };
}
