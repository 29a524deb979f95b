// The program started on answered native dialogs and closed the way a user
// closes its window, for the files that close and start it again in one test.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { alive, Driver, type Session, until } from "./harness";
import { UserInput } from "./ui";
import { xInput } from "./xinput";

export interface StartedProgram {
  driver: Driver;
  s: Session;
  ui: UserInput;
}

/**
 * Writes the native dialogs' answers to dir/answers.json, starts the program
 * on them and waits for its workspace. A start that fails ends the program.
 */
export async function startAnswered(
  env: NodeJS.ProcessEnv,
  dir: string,
  helper: string,
  answers: { open?: unknown[]; save?: string[] },
): Promise<StartedProgram> {
  const file = join(dir, "answers.json");
  writeFileSync(file, JSON.stringify(answers));
  const driver = new Driver(env);
  try {
    const s = await driver.start([`--dialog-answers=${file}`]);
    const ui = new UserInput(s, helper, env);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 30000);
    return { driver, s, ui };
  } catch (e) {
    await driver.stop();
    throw e;
  }
}

/** The window manager's close request, the page's own saves, and the program's end. */
export async function closeByWindow(driver: Driver, helper: string, env: NodeJS.ProcessEnv): Promise<void> {
  const pid = driver.appPid;
  await xInput(helper, env, "close", pid);
  await until("the program to end by itself", async () => !alive(pid), 20000);
  await driver.stop();
}
