// The page's one door to the service: every module sends its service calls
// through apiFetch; installServerFetch puts the server routing behind it.

export type FetchFunction = (input: RequestInfo | URL, init?: RequestInit) => Promise<Response>;

let current: FetchFunction = (input, init) => fetch(input, init);

export function apiFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  return current(input, init);
}

/** Puts `fn` behind apiFetch; answers the function it replaces. */
export function setApiFetch(fn: FetchFunction): FetchFunction {
  const previous = current;
  current = fn;
  return previous;
}
