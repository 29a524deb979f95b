// The settings tab "Feedback": large buttons that press the widget's own.
import { For, Show, createSignal } from "solid-js";
import { FEEDBACK_LAUNCHES, feedbackHost, feedbackLaunchMessage } from "./config";
import { findWidgetButton, launchFeedback, type FeedbackLaunchDeps } from "./mount";

const LAUNCH_CSS = `.qaid-launch { display: inline-flex; align-items: center; gap: 8px; padding: 4px 12px 4px 4px; border-radius: 9999px; border: 1px solid var(--qaid-launch-color); background: light-dark(#f3f4f6, #0a0a0a); color: light-dark(#1f2937, #e5e7eb); font: inherit; font-size: 12px; line-height: 1; cursor: pointer; box-shadow: 0 0 3px color-mix(in srgb, var(--qaid-launch-color) 55%, transparent); transition: box-shadow 0.3s ease; }
.qaid-launch:hover, .qaid-launch:focus-visible { outline: none; box-shadow: 0 0 6px var(--qaid-launch-color), 0 0 12px color-mix(in srgb, var(--qaid-launch-color) 40%, transparent); }
.qaid-launch-icon { display: inline; color: var(--qaid-launch-color); padding: 3px; line-height: 0; }
.qaid-launch-icon svg { width: 14px; height: 14px; }`;

export function FeedbackLauncher(props: { close: () => void; deps?: FeedbackLaunchDeps }) {
  const hasRecord = !!findWidgetButton("record", props.deps?.doc ?? document);
  const [message, setMessage] = createSignal<string | null>(null);
  const launches = FEEDBACK_LAUNCHES.filter((l) => l.kind !== "record" || hasRecord);
  return (
    <div class="flex flex-col gap-2" data-testid="feedback-launcher">
      <style>{LAUNCH_CSS}</style>
      <p class="text-[12px] leading-[1.45] text-[#9ca3af]">
        {"Each one takes a screenshot of the app for you to draw on, then asks what happened."}
        {hasRecord ? " Or record the screen instead." : ""}
        {` It goes to the Larkspurworks team on ${feedbackHost()}.`}
      </p>
      <div class="flex flex-wrap gap-2">
        <For each={launches}>
          {(launch) => (
            <button
              type="button"
              class="qaid-launch"
              data-qaid-launch={launch.kind}
              style={{ "--qaid-launch-color": `light-dark(${launch.color.light}, ${launch.color.dark})` }}
              onClick={() => setMessage(feedbackLaunchMessage(launchFeedback(launch.kind, props.close, props.deps)))}
            >
              <span class="qaid-launch-icon" aria-hidden="true" innerHTML={launch.icon} />
              {launch.label}
            </button>
          )}
        </For>
      </div>
      <Show when={message()}>
        <p role="status" class="text-[12px] text-[#fbbf24]">
          {message()}
        </p>
      </Show>
    </div>
  );
}

/** The page root's settings tab "Feedback". */
export function feedbackSettingsTab() {
  return {
    id: "feedback",
    label: "Feedback",
    render: ({ close }: { close: () => void }) => (
      <section class="flex flex-col gap-3">
        <h3 class="text-[11px] font-semibold uppercase tracking-wide text-gray-400">Send feedback</h3>
        <FeedbackLauncher close={close} />
      </section>
    ),
  };
}
