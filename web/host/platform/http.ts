// fetch through the shell's HTTP service (no cross-origin limits; the shell checks the URL scope).
// Same shape as the global fetch.
export async function httpFetch(_input: string | URL, _init?: RequestInit): Promise<Response> {
  throw new Error("http service not connected");
}
