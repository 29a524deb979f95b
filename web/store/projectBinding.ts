// The project the editor is bound to, or null: persistence binds and unbinds
// it; sequences, bin saves and backup uploads read it.
import type { ProjectBinding } from "./records";

export interface BindingState {
  current(): ProjectBinding | null;
  set(binding: ProjectBinding | null): void;
}

export function createBindingState(): BindingState {
  let binding: ProjectBinding | null = null;
  return {
    current: () => binding,
    set: (next) => void (binding = next),
  };
}
