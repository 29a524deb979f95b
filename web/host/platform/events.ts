// The event bus between windows.
export type Unlisten = () => void;
export interface EventMessage<T> {
  event: string;
  payload: T;
}

export async function listen<T>(_event: string, _handler: (msg: EventMessage<T>) => void): Promise<Unlisten> {
  throw new Error("event service not connected");
}
export async function emit(_event: string, _payload?: unknown): Promise<void> {
  throw new Error("event service not connected");
}
export async function emitTo(_label: string, _event: string, _payload?: unknown): Promise<void> {
  throw new Error("event service not connected");
}
