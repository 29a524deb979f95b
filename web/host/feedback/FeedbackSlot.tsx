// Where the feedback widget's buttons live in the workspace toolbar.
export function FeedbackSlot(props: { class?: string }) {
  return <div data-qaid-slot="" class={`flex shrink-0 items-center${props.class ? ` ${props.class}` : ""}`} />;
}
