// The page's table of shell commands against the shell's own: the same
// commands, each reading the same arguments in the same order; and no page
// module calls one of them past the table.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { SHELL_COMMAND_ARGS } from "./shellCommands";

const ROOT = join(__dirname, "..", "..");
const dispatch = readFileSync(join(ROOT, "shell/src/lib/commands/dispatch.cpp"), "utf8");

/** The command table's names, in order. */
function shellCommandNames(): string[] {
  const table = /kCommands\{\{([\s\S]*?)\}\};/.exec(dispatch)![1];
  return [...table.matchAll(/\{"([a-z_]+)", ([a-z_]+)_cmd, Runs::/g)].map((m) => {
    expect(m[2], "each command runs the body of its own name").toBe(m[1]);
    return m[1];
  });
}

/** The arguments a command's body reads, in order; write_file's are headers its writer reads. */
function shellArgs(name: string): string[] {
  // Up to the next function, or the end of the bodies.
  const body = new RegExp(`Reply ${name}_cmd\\(([\\s\\S]*?)\\n(?:Reply |#undef)`).exec(dispatch)?.[1] ?? "";
  if (name === "write_file") {
    const writer = readFileSync(join(ROOT, "shell/src/lib/files/write_file.cpp"), "utf8");
    // Content-Type is the transport's: it tells raw bytes from JSON.
    return [...writer.matchAll(/header\("([A-Za-z-]+)"\)/g)].map((m) => m[1]).filter((h) => h !== "content-type");
  }
  return [...body.matchAll(/\ba\.(?:text|texts|u64)\("([A-Za-z]+)"\)/g)].map((m) => m[1]);
}

describe("the shell's commands", () => {
  it("are the page's table, in its order", () => {
    expect(Object.keys(SHELL_COMMAND_ARGS)).toEqual(shellCommandNames());
  });

  it.each(Object.entries(SHELL_COMMAND_ARGS))("%s reads the arguments the page sends", (name, args) => {
    expect(shellArgs(name)).toEqual(args);
  });

  it("are called only through the table", () => {
    const names = Object.keys(SHELL_COMMAND_ARGS).join("|");
    const direct = new RegExp(`\\binvoke(?:Raw)?(?:<[^>]*>)?\\(\\s*"(?:${names})"`);
    const offenders: string[] = [];
    const walk = (dir: string) => {
      for (const e of readdirSync(dir, { withFileTypes: true })) {
        const path = join(dir, e.name);
        if (e.isDirectory()) walk(path);
        else if (/\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) && direct.test(readFileSync(path, "utf8"))) {
          offenders.push(relative(ROOT, path));
        }
      }
    };
    walk(join(ROOT, "web"));
    expect(offenders).toEqual([]);
  });
});
