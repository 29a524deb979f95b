// One header button: icon, label and shortcut as the toolbar preferences say.
import { Show, type JSX } from "solid-js";
import type { ToolbarPrefsLike } from "./toolbarItems";

export interface HeaderButtonProps {
  icon?: (props: { size?: number; class?: string }) => JSX.Element;
  label: string;
  title: string;
  prefs: ToolbarPrefsLike;
  shortcut?: string;
  active?: boolean;
  disabled?: boolean;
  class?: string;
  activeClass?: string;
  onClick: () => void;
  testId?: string;
}

export function HeaderButton(props: HeaderButtonProps) {
  const showKey = () => !!(props.prefs.showKeys && props.shortcut);
  const showIcon = () => !!props.icon && props.prefs.showIcons;
  // A button the preferences would leave empty (no shortcut to show, or no
  // icon) falls back to its label rather than going blank.
  const showLabel = () => props.prefs.showLabels || (!showIcon() && !showKey());
  return (
    <button
      type="button"
      title={props.title}
      aria-label={props.label}
      aria-pressed={props.active === undefined ? undefined : props.active}
      data-testid={props.testId}
      disabled={props.disabled}
      class={`flex h-7 items-center rounded px-2 text-[12px] transition-colors disabled:cursor-default disabled:opacity-40 ${
        props.active
          ? (props.activeClass ?? "bg-[rgb(var(--sw-accent-strong-rgb))] text-[var(--sw-accent-strong-contrast)]")
          : (props.class ?? "bg-white/[0.04] text-zinc-400 hover:bg-white/[0.08] hover:text-zinc-200")
      }`}
      onClick={() => props.onClick()}
    >
      <Show when={showIcon()}>{props.icon!({ size: 14 })}</Show>
      <Show when={showLabel()}>
        <span classList={{ "ml-1": showIcon() }}>{props.label}</span>
      </Show>
      <Show when={showKey()}>
        <span class="font-mono text-[10px] opacity-50" classList={{ "ml-1.5": showIcon() || showLabel() }}>
          {props.shortcut}
        </span>
      </Show>
    </button>
  );
}

export function HeaderDivider() {
  return <div class="mx-1 h-5 w-px shrink-0 bg-white/10" />;
}
