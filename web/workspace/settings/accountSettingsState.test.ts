import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import type { Pairing } from "../../server/serverLink";
import { createAccountSettingsState } from "./accountSettingsState";

function setup() {
  const [version, setVersion] = createSignal(0);
  let list: Pairing[] = [];
  const useCode = vi.fn();
  const setCodeInput = vi.fn();
  const { state, dispose } = createRoot((dispose) => ({
    state: createAccountSettingsState({
      version,
      listPairings: () => list,
      activePairingIndex: () => 0,
      currentProjectId: () => null,
      projects: () => [{ id: "p1", name: "Harbour" } as never],
      setCodeInput,
      useCode,
    }),
    dispose,
  }));
  return { state, dispose, useCode, setCodeInput, bump: (next: Pairing[]) => ((list = next), setVersion((v) => v + 1)) };
}

describe("the account tab's state", () => {
  it("reads the pairings again when the version moves, and hides the picker once one is bound", () => {
    const { state, dispose, bump } = setup();
    expect([state.pairings().list, state.showPicker()]).toEqual([[], true]);
    bump([{ serverUrl: "https://a", projectId: "p1" } as Pairing]);
    expect([state.activePairing()?.serverUrl, state.showPicker()]).toEqual(["https://a", false]);
    dispose();
  });

  it("pairs on Enter with the typed code and at once with a pasted one, never with blanks", () => {
    const { state, dispose, useCode, setCodeInput } = setup();
    const keyEvent = (key: string) => ({ key, currentTarget: { value: "typed" }, stopPropagation: vi.fn(), preventDefault: vi.fn() });
    const a = keyEvent("a");
    state.onCodeKey(a as never);
    expect([a.stopPropagation.mock.calls.length, useCode.mock.calls.length]).toEqual([1, 0]);
    state.onCodeKey(keyEvent("Enter") as never);
    const paste = (text: string) => ({ clipboardData: { getData: () => text }, preventDefault: vi.fn() });
    const blank = paste("  ");
    state.onCodePaste(blank as never);
    state.onCodePaste(paste(" qr_2 ") as never);
    expect(useCode.mock.calls).toEqual([["typed"], ["qr_2"]]);
    expect(setCodeInput.mock.calls).toEqual([["qr_2"]]);
    expect(blank.preventDefault).not.toHaveBeenCalled();
    dispose();
  });
});
