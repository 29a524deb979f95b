// fetch through the shell's HTTP service (no cross-origin limits; the shell checks the URL scope).
// Same shape as the global fetch. A refusal or network failure rejects with the shell's message
// text, as every shell call does; an abort rejects with the signal's AbortError.
import { invoke, invokeRaw } from "./ipc";

interface Head {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

const NULL_BODY = new Set([101, 103, 204, 205, 304]);

function abortError(signal: AbortSignal): unknown {
  return signal.reason ?? new DOMException("The operation was aborted.", "AbortError");
}

async function requestBody(input: string | URL | Request, init: RequestInit | undefined, headers: Headers) {
  if (init?.body != null) {
    const wrapped = new Response(init.body);
    const type = wrapped.headers.get("content-type");
    if (type && !headers.has("content-type")) headers.set("content-type", type);
    return new Uint8Array(await wrapped.arrayBuffer());
  }
  if (input instanceof Request && init?.body === undefined && input.body) return new Uint8Array(await input.arrayBuffer());
  return new Uint8Array(0);
}

export async function httpFetch(input: string | URL | Request, init?: RequestInit): Promise<Response> {
  const request = input instanceof Request ? input : null;
  const signal = init?.signal ?? request?.signal ?? undefined;
  if (signal?.aborted) throw abortError(signal);
  const url = request ? request.url : String(input);
  const method = (init?.method ?? request?.method ?? "GET").toUpperCase();
  const headers = new Headers(init?.headers ?? request?.headers);
  const body = await requestBody(input, init, headers);

  const spec = encodeURIComponent(JSON.stringify({ method, url, headers: [...headers] }));
  const { rid } = await invokeRaw<{ rid: number }>("plugin:http|fetch", body, { "swfw-fetch": spec });
  const cancel = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  signal?.addEventListener("abort", cancel, { once: true });

  let head: Head;
  try {
    head = await invoke<Head>("plugin:http|fetch_send", { rid });
  } catch (e) {
    signal?.removeEventListener("abort", cancel);
    throw signal?.aborted ? abortError(signal) : e;
  }

  const responseHeaders = new Headers();
  for (const [name, value] of head.headers) {
    try {
      responseHeaders.append(name, value);
    } catch {
      /* a header the page's Headers cannot hold is left out */
    }
  }
  let stream: ReadableStream<Uint8Array> | null = null;
  if (NULL_BODY.has(head.status) || method === "HEAD") {
    signal?.removeEventListener("abort", cancel);
    invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => undefined);
  } else {
    stream = new ReadableStream<Uint8Array>({
      async pull(controller) {
        try {
          const chunk = await invoke<Uint8Array>("plugin:http|fetch_read_body", { rid });
          if (chunk.byteLength === 0) {
            signal?.removeEventListener("abort", cancel);
            controller.close();
          } else {
            controller.enqueue(chunk);
          }
        } catch (e) {
          signal?.removeEventListener("abort", cancel);
          controller.error(signal?.aborted ? abortError(signal) : e);
        }
      },
      cancel() {
        signal?.removeEventListener("abort", cancel);
        return invoke("plugin:http|fetch_cancel_body", { rid }).then(
          () => undefined,
          () => undefined,
        );
      },
    });
  }
  const response = new Response(stream as BodyInit | null, {
    status: head.status,
    statusText: head.statusText,
    headers: responseHeaders,
  });
  Object.defineProperty(response, "url", { value: head.url });
  Object.defineProperty(response, "redirected", { value: head.url !== url });
  return response;
}
