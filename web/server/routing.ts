// The server routing behind apiFetch: service paths ("/api/…") go to the
// connection's server with its bearer token; any other address is sent as
// given and never gets the token. Everything leaves through the shell's HTTP
// service.
import type { FetchFunction } from "./apiFetch";
import type { ServerConnection } from "./connection";

export type HttpFetch = (input: string | URL, init?: RequestInit) => Promise<Response>;

function isRequest(input: unknown): input is Request {
  return typeof Request !== "undefined" && input instanceof Request;
}

async function requestInit(request: Request, init: RequestInit | undefined): Promise<RequestInit> {
  const base: RequestInit = { method: request.method, headers: request.headers, signal: request.signal };
  if (request.method !== "GET" && request.method !== "HEAD" && request.body !== null) {
    base.body = await request.arrayBuffer();
  }
  return { ...base, ...init };
}

export function createServerRouting(getConnection: () => ServerConnection, httpFetch: HttpFetch): FetchFunction {
  return async (input, init) => {
    let address: string;
    let options = init;
    if (typeof input === "string") address = input;
    else if (input instanceof URL) address = input.toString();
    else if (isRequest(input)) {
      address = input.url;
      options = await requestInit(input, init);
    } else address = String(input);

    if (!address.startsWith("/")) return httpFetch(address, options);
    // "//host/…" is a scheme-relative address of another host: never send the token there.
    if (address.startsWith("//") || address.startsWith("/\\")) {
      throw new Error(`Refused request to "${address}": a service path starts with a single "/"`);
    }
    const connection = getConnection();
    const headers = new Headers(options?.headers);
    if (connection.token !== null) headers.set("Authorization", `Bearer ${connection.token}`);
    return httpFetch(connection.serverUrl + address, { ...options, headers });
  };
}
