// Builds "/api/…?key=value" with every query value percent-encoded, so an id
// can never add parameters or change the path.
export function apiPath(path: string, query: Record<string, string | number | boolean | null | undefined> = {}): string {
  const parts: string[] = [];
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined || value === null) continue;
    parts.push(`${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`);
  }
  if (parts.length === 0) return path;
  return path + (path.includes("?") ? "&" : "?") + parts.join("&");
}
