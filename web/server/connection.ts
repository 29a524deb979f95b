// The page's current server connection: which server, which bearer token.

export interface ServerConnection {
  serverUrl: string;
  token: string | null;
}

/** The maker's service; a setting of the build. */
export const DEFAULT_SERVER_URL: string = stripTrailingSlashes(
  (import.meta.env?.VITE_SERVER_URL as string | undefined) || "https://service.larkspurworks.example",
);

export function stripTrailingSlashes(url: string): string {
  return url.replace(/\/+$/, "");
}

/** Host (with port) of a URL; the text itself when it is no URL. */
export function serverHost(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}
