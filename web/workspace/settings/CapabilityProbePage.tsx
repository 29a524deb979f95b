// The full-window capability report of this webview.
import { For, Show, createResource } from "solid-js";
import { probeCapabilities, type CapabilityReport, type ProbeGlobals } from "../../telemetry/capabilityProbe";

const VERDICT_TEXT: Record<string, string> = {
  full: " — preview + in-webview export",
  preview: " — frame-accurate preview; export via sidecar",
  unusable: "",
};
const VERDICT_CLASS: Record<string, string> = {
  full: "bg-green-900/70 text-green-200",
  preview: "bg-amber-900/70 text-amber-200",
  unusable: "bg-red-900/70 text-red-200",
};

const mark = (on: boolean) => (on ? "✓" : "✗");
const flags = (pairs: [string, boolean][]) => pairs.map(([name, on]) => `${name} ${mark(on)}`).join(" · ");

export function CapabilityProbePage(props: { globals?: ProbeGlobals }) {
  const [report] = createResource(() => probeCapabilities(props.globals));
  return (
    <div class="min-h-0 flex-1 overflow-auto bg-[#0c0c0f] p-4 font-mono text-[12px] text-gray-300" data-testid="capability-probe">
      <h1 class="text-[15px] font-semibold text-gray-100">Splicewright webview probe</h1>
      <p class="mb-3 text-gray-500">Capability gate for the editor engine in this webview/browser.</p>
      <Show when={report()} fallback={<p>probing…</p>}>
        {(r) => <ProbeReport report={r()} />}
      </Show>
    </div>
  );
}

function ProbeReport(props: { report: CapabilityReport }) {
  const r = () => props.report;
  const codecs = () => [...r().video, ...r().audio];
  return (
    <div class="flex flex-col gap-3">
      <p>
        <span class={`rounded px-2 py-0.5 ${VERDICT_CLASS[r().verdict]}`} data-testid="verdict">
          verdict: {r().verdict}
          {VERDICT_TEXT[r().verdict]}
        </span>
      </p>
      <Show when={r().notes.length > 0}>
        <ul class="list-disc pl-5 text-amber-300">
          <For each={r().notes}>{(note) => <li>{note}</li>}</For>
        </ul>
      </Show>
      <table class="w-fit">
        <tbody>
          <tr>
            <td class="pr-4 text-gray-500">engine</td>
            <td>{r().engine}</td>
          </tr>
          <tr>
            <td class="pr-4 text-gray-500">WebCodecs</td>
            <td>
              {flags([
                ["VideoDecoder", r().webCodecs.videoDecoder],
                ["VideoEncoder", r().webCodecs.videoEncoder],
                ["AudioDecoder", r().webCodecs.audioDecoder],
                ["AudioEncoder", r().webCodecs.audioEncoder],
              ])}
            </td>
          </tr>
          <tr>
            <td class="pr-4 text-gray-500">platform</td>
            <td>
              {flags([
                ["WebGL2", r().webgl2],
                ["OffscreenCanvas", r().offscreenCanvas],
                ["FS Access", r().fileSystemAccess],
                ["IndexedDB", r().indexedDb],
              ])}
            </td>
          </tr>
        </tbody>
      </table>
      <h2 class="text-gray-100">codecs (decode / encode)</h2>
      <table class="w-fit" data-testid="codec-table">
        <tbody>
          <For each={codecs()}>
            {(c) => (
              <tr>
                <td class="pr-4">{c.codec}</td>
                <td class={`pr-4 ${c.decode ? "text-green-400" : "text-red-400"}`}>decode {mark(c.decode)}</td>
                <td class={c.encode ? "text-green-400" : "text-red-400"}>encode {mark(c.encode)}</td>
              </tr>
            )}
          </For>
        </tbody>
      </table>
      <details>
        <summary class="cursor-pointer">JSON (paste into the support matrix)</summary>
        <pre class="mt-2 whitespace-pre-wrap rounded border border-white/10 bg-black/40 p-2">{JSON.stringify(r(), null, 2)}</pre>
      </details>
    </div>
  );
}
