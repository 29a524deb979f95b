// What a panel shows while its content is not part of this build.
export function EmptyPanel(props: { title: string; note?: string }) {
  return (
    <div class="flex h-full w-full flex-col items-center justify-center gap-1 p-4 text-center" data-empty-panel={props.title}>
      <span class="text-[12px] text-zinc-500">{props.title}</span>
      {props.note ? <span class="text-[11px] text-zinc-600">{props.note}</span> : null}
    </div>
  );
}
