// The model list (/api/image-models).
import type { Route } from "../http.ts";

// The stand-in's catalogue; the assistant issue gives these models their behaviour.
export const MODELS = [
  { id: "wright-text-fast", name: "Wright Fast", category: "text" },
  { id: "wright-text-pro", name: "Wright Pro", category: "text" },
  { id: "wright-image-still", name: "Wright Still", category: "image" },
];

export const modelRoutes: Route[] = [{ method: "GET", path: "/api/image-models", auth: "required", handle: () => MODELS }];
