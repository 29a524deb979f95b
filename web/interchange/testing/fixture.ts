// Test fixtures (the sequences are docs.ts's), and the tools and reference files tests check them with.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
export * from "./docs";

/** xmllint's complaints about a document, "" when it is well formed (and valid when a DTD is given). */
export function xmllint(text: string, dtd?: string): string {
  const dir = mkdtempSync(join(tmpdir(), "xmllint-"));
  const file = join(dir, "doc.xml");
  writeFileSync(file, text);
  try {
    const args = ["--noout", ...(dtd ? ["--dtdvalid", dtd] : []), file];
    execFileSync("xmllint", args, { stdio: ["ignore", "pipe", "pipe"] });
    return "";
  } catch (e) {
    const err = e as { stderr?: Buffer; message: string };
    return err.stderr?.toString() || err.message;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The shared reference data beside the project checkout (or beside the worktrees' folder); null when there is none. */
export const sharedDataDir: string | null = (() => {
  const root = resolve(__dirname, "../../..");
  return [resolve(root, "../shared/data"), resolve(root, "../../shared/data")].find((d) => existsSync(d)) ?? null;
})();

/** Why a check that needs a reference file is skipped in this checkout. */
export const SHARED_DATA_MISSING = "skipped: needs the reference files of ../shared/data, which are not beside this checkout";

const noted = new Set<string>();
/** Says once per run which check was skipped and why. */
export function noteSkipped(what: string): void {
  if (noted.has(what)) return;
  noted.add(what);
  console.warn(what);
}

/** A file of the shared reference data; only call it when `sharedDataDir` is set. */
export function sharedData(...parts: string[]): string {
  if (!sharedDataDir) throw new Error(SHARED_DATA_MISSING);
  return join(sharedDataDir, ...parts);
}
