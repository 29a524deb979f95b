// The page's one door to the service: every module sends its service calls
// through apiFetch; installServerFetch puts the server routing behind it.

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

let current: FetchFunction = (input, init) => fetch(input, init);

export function apiFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  return current(input, init);
}

export function setApiFetch(fn: FetchFunction): void {
  current = fn;
}
