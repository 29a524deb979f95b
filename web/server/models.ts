// The service's model list, cached once per connection. A list that was
// asked for before clearModelsCache belongs to the old connection and is
// never cached for the new one.
import { apiFetch } from "./apiFetch";

export interface AssistantModel {
  id: string;
  name: string;
  category: string;
}

let cached: AssistantModel[] | null = null;
let pending: Promise<AssistantModel[]> | null = null;
let generation = 0;

async function fetchModels(): Promise<AssistantModel[]> {
  const res = await apiFetch("/api/image-models");
  if (res.status < 200 || res.status >= 300) throw new Error(`image-models ${res.status}`);
  const json = (await res.json()) as { data?: unknown } | null;
  return Array.isArray(json?.data) ? (json.data as AssistantModel[]) : [];
}

export function loadModels(): Promise<AssistantModel[]> {
  if (cached) return Promise.resolve(cached);
  if (pending) return pending;
  const asked = generation;
  const request = fetchModels().then(
    (list) => {
      if (asked === generation) {
        cached = list;
        pending = null;
      }
      return list;
    },
    (error: unknown) => {
      if (asked === generation) pending = null;
      throw error;
    },
  );
  pending = request;
  return request;
}

export function clearModelsCache(): void {
  generation += 1;
  cached = null;
  pending = null;
}
