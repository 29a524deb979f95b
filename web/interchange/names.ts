// Reel names for tape-based formats and file: URLs.

export function sanitizeReel(text: string, max = 8, opts: { allowHyphen?: boolean } = {}): { reel: string; truncated: boolean } {
  const upper = (text ?? "").toUpperCase();
  const keep = opts.allowHyphen ? /[^A-Z0-9_-]/g : /[^A-Z0-9_]/g;
  let reel = upper.replace(keep, "").slice(0, Math.max(0, max));
  if (reel === "") reel = "AX";
  return { reel, truncated: reel !== upper };
}

const SCHEME = /^[A-Za-z][A-Za-z0-9_+.-]*:\/\//;
const DRIVE = /^[A-Za-z]:[\\/]/;

function encodeSegment(seg: string): string {
  return encodeURIComponent(seg).replace(/%3A/g, ":");
}

function encodePath(path: string): string {
  const p = path.startsWith("/") ? path : "/" + path;
  return p.split("/").map(encodeSegment).join("/");
}

/** file://localhost/… as xmeml readers expect. */
export function fileUrlLocalhost(path: string): string {
  if (!path) return "";
  if (SCHEME.test(path)) return path;
  const p = DRIVE.test(path) ? path.replace(/\\/g, "/") : path;
  return "file://localhost" + encodePath(p);
}

/** file:///… with every backslash taken as a separator. */
export function fileUrl(path: string): string {
  if (!path) return "";
  if (SCHEME.test(path)) return path;
  return "file://" + encodePath(path.replace(/\\/g, "/"));
}

export function fileUrlToPath(url: string): string {
  if (!/^file:\/\//i.test(url)) return url;
  let rest = url.slice(7);
  if (/^localhost/i.test(rest)) rest = rest.slice(9);
  let decoded: string;
  try {
    decoded = decodeURIComponent(rest);
  } catch {
    decoded = rest;
  }
  if (/^\/[A-Za-z]:/.test(decoded)) decoded = decoded.slice(1);
  return decoded;
}
