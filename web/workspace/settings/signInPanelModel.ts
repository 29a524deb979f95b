// The sign-in panel's rules, key handling and styles, as plain values.

/** A step's button works with something typed and nothing running. */
export const canSubmit = (text: string, busy: boolean): boolean => !busy && text.trim() !== "";

export const resendNotice = (address: string): string => `A new code is on its way to ${address}.`;

/** Typing in the tab's fields never reaches the editor's shortcuts. */
export const keepKeysHere = (e: KeyboardEvent) => e.stopPropagation();

export const fieldClass =
  "w-full rounded border border-white/10 bg-black/40 px-2 py-1.5 text-[12px] text-gray-100 outline-none placeholder:text-gray-600 focus:border-accent-60";
export const primaryButton =
  "rounded bg-accent px-3 py-1.5 text-[12px] font-medium text-accent-any-contrast disabled:cursor-not-allowed disabled:opacity-40";
export const linkButton = "text-[11px] text-gray-400 underline-offset-2 hover:text-gray-200 hover:underline disabled:opacity-40";

/** Enter runs the step's action in place of the form's default. */
export const onEnter = (action: () => void) => (e: KeyboardEvent) => {
  if (e.key === "Enter") {
    e.preventDefault();
    action();
  }
};
