// The event bus between windows.
import { bridge, type EventMessage, type Handler } from "./bridge";
import { invoke } from "./ipc";

export type Unlisten = () => void;
export type { EventMessage };

// One registration with the shell per event name, shared by every handler of it.
const registrations = new Map<string, Promise<void>>();

function register(event: string): Promise<void> {
  let pending = registrations.get(event);
  if (!pending) {
    pending = invoke("plugin:event|listen", { event }).then(() => undefined);
    registrations.set(event, pending);
    pending.catch(() => registrations.delete(event));
  }
  return pending;
}

function remove(event: string, handler: Handler): void {
  const set = bridge().listeners.get(event);
  if (!set?.delete(handler) || set.size > 0) return;
  bridge().listeners.delete(event);
  registrations.delete(event);
  invoke("plugin:event|unlisten", { event }).catch(() => undefined);
}

/** Calls `handler` for every `event` that reaches this page; resolves once the shell delivers it. */
export async function listen<T>(event: string, handler: (msg: EventMessage<T>) => void): Promise<Unlisten> {
  const listeners = bridge().listeners;
  const h = handler as Handler;
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(h);
  try {
    await register(event);
  } catch (e) {
    remove(event, h);
    throw e;
  }
  return () => remove(event, h);
}

/** Sends an event to the windows of one label. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target: label, event, payload: payload ?? null });
}
