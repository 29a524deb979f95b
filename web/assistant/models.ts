// The service's model list, asked once per page and kept; a failed answer is
// not kept, so the next call asks again.
import { apiFetch } from "../server/api-fetch";

export interface ServiceModel {
  id: string;
  name: string;
  category: string;
}

let cached: Promise<ServiceModel[]> | null = null;

export function loadModels(): Promise<ServiceModel[]> {
  if (!cached) {
    cached = (async () => {
      const res = await apiFetch("/api/image-models");
      if (!res.ok) throw new Error(`image-models ${res.status}`);
      const body = (await res.json()) as { data?: unknown };
      return Array.isArray(body?.data) ? (body.data as ServiceModel[]) : [];
    })();
    cached.catch(() => (cached = null));
  }
  return cached;
}

/** Tests start each case with an empty cache. */
export function forgetModels(): void {
  cached = null;
}
