// The page's key/value storage. None of these throws: a page without local
// storage answers the fallback, and a failing storage is reported.
import { reportError } from "../telemetry/reportError";

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    // Some webviews throw on merely reading the property.
    return null;
  }
}

export function readStorage(key: string, fallback: string | null = null): string | null {
  const s = storage();
  if (!s) return fallback;
  try {
    const value = s.getItem(key);
    return value === null ? fallback : value;
  } catch (error) {
    reportError(error, { operation: `storage:get:${key}` });
    return fallback;
  }
}

export function writeStorage(key: string, text: string): void {
  const s = storage();
  if (!s) return;
  try {
    s.setItem(key, text);
  } catch (error) {
    reportError(error, { operation: `storage:set:${key}` });
  }
}

export function removeStorage(key: string): void {
  const s = storage();
  if (!s) return;
  try {
    s.removeItem(key);
  } catch (error) {
    reportError(error, { operation: `storage:remove:${key}` });
  }
}

export function readStorageJson<T>(key: string, fallback: T): T {
  const s = storage();
  if (!s) return fallback;
  try {
    const text = s.getItem(key);
    if (text === null || text === "") return fallback;
    return JSON.parse(text) as T;
  } catch (error) {
    reportError(error, { operation: `storage:getJSON:${key}` });
    return fallback;
  }
}

export function writeStorageJson(key: string, value: unknown): void {
  const s = storage();
  if (!s) return;
  try {
    s.setItem(key, JSON.stringify(value));
  } catch (error) {
    reportError(error, { operation: `storage:setJSON:${key}` });
  }
}
