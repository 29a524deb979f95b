// The bridge to the shell: every call is POST app://localhost/__ipc/<command>.
// A 400 reply carries {"error": message}; the promise rejects with that string.

const IPC_BASE = "app://localhost/__ipc/";

function ipcUrl(command: string): string {
  // From the dev server the same endpoint is reached cross-origin.
  return IPC_BASE + encodeURIComponent(command);
}

async function readReply(res: Response): Promise<unknown> {
  const type = res.headers.get("content-type") ?? "";
  if (!res.ok) {
    let message = `${res.status} ${res.statusText}`;
    try {
      const body = (await res.json()) as { error?: unknown };
      if (typeof body.error === "string") message = body.error;
    } catch {
      /* not JSON: keep the status line */
    }
    throw message;
  }
  if (type.startsWith("application/octet-stream")) return new Uint8Array(await res.arrayBuffer());
  const text = await res.text();
  return text === "" ? null : JSON.parse(text);
}

/**
 * Calls a command with a JSON argument object. `keepalive` lets the call
 * outlive the page: made while the page unloads, a plain call is refused
 * before it reaches the shell. The webview bounds the bodies of such calls.
 */
export async function invoke<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
  options: { keepalive?: boolean } = {},
): Promise<T> {
  const res = await fetch(ipcUrl(command), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(args),
    ...(options.keepalive ? { keepalive: true } : {}),
  });
  return (await readReply(res)) as T;
}

/** Calls a command with raw bytes as the body and its arguments in request headers. */
export async function invokeRaw<T = unknown>(command: string, body: Uint8Array, headers: Record<string, string>): Promise<T> {
  const res = await fetch(ipcUrl(command), {
    method: "POST",
    headers: { "Content-Type": "application/octet-stream", ...headers },
    body: body as unknown as BodyInit,
  });
  return (await readReply(res)) as T;
}
