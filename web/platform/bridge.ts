// The dispatcher the shell's start-up script installs in every page. The shell
// delivers events by calling its dispatch(); page code registers handlers here.

export interface EventMessage<T> {
  event: string;
  payload: T;
  /** The label of the window that emitted it; absent for the shell's own events. */
  source?: string;
}

export type Handler = (message: EventMessage<unknown>) => void;

export interface Bridge {
  readonly label: string;
  readonly listeners: Map<string, Set<Handler>>;
  dispatch(message: EventMessage<unknown>): void;
}

type WithBridge = { __SWFW_INTERNALS__?: Bridge };

/** The page's bridge; outside the shell (tests, a plain browser) a local one with no label. */
export function bridge(): Bridge {
  const g = globalThis as WithBridge;
  if (!g.__SWFW_INTERNALS__) {
    const listeners = new Map<string, Set<Handler>>();
    g.__SWFW_INTERNALS__ = {
      label: "",
      listeners,
      dispatch(message) {
        for (const handler of [...(listeners.get(message.event) ?? [])]) {
          try {
            handler(message);
          } catch (e) {
            console.error(e);
          }
        }
      },
    };
  }
  return g.__SWFW_INTERNALS__;
}

/** The label of the window this page runs in ("main", "panel-bin", ...). */
export function currentLabel(): string {
  return bridge().label;
}
