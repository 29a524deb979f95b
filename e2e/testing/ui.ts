// Acting on the page's elements with real input through the XTest helper.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { sleep, until, type Session } from "./harness";
import { xInput } from "./xinput";

const TEXT_BUTTON = `const root = document.querySelector(args[1]);
  return root && [...root.querySelectorAll("button, summary")].find((b) => b.textContent.trim() === args[0]);`;

export class UserInput {
  constructor(
    readonly s: Session,
    readonly helper: string,
    readonly env: NodeJS.ProcessEnv,
  ) {}

  /** The middle of the element a page script finds (`find` returns it), scrolled into view. */
  private async point(find: string, ...args: unknown[]): Promise<[number, number]> {
    const win = await this.s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await until(`the element (${find.slice(0, 80)})`, () =>
      this.s.run<{ x: number; y: number } | null>(
        `const el = (() => { ${find} })();
         if (!el) return null;
         el.scrollIntoView({ block: "nearest" });
         const r = el.getBoundingClientRect();
         return r.width > 0 && r.height > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
        ...args,
      ),
    );
    return [Math.round(win.x + box.x), Math.round(win.y + box.y)];
  }

  async clickAt(find: string, ...args: unknown[]): Promise<void> {
    const [x, y] = await this.point(find, ...args);
    await xInput(this.helper, this.env, "click", x, y);
  }

  /** A click with a key held (an X keysym name: Control_L, Shift_L). */
  async clickHolding(key: string, find: string, ...args: unknown[]): Promise<void> {
    const [x, y] = await this.point(find, ...args);
    await xInput(this.helper, this.env, "click", x, y, key);
  }

  async dblClickAt(find: string, ...args: unknown[]): Promise<void> {
    const [x, y] = await this.point(find, ...args);
    await xInput(this.helper, this.env, "dblclick", x, y);
  }

  /** Presses on the middle of the element `find` returns and drags by (dx, dy) before letting go. */
  async dragBy(find: string, dx: number, dy: number, ...args: unknown[]): Promise<void> {
    const [x, y] = await this.point(find, ...args);
    await xInput(this.helper, this.env, "pointer-drag", x, y, x + dx, y + dy);
  }

  /** Presses on one element and lets go over another (each found by a page script given `args`). */
  async dragOnto(from: string, to: string, ...args: unknown[]): Promise<void> {
    const [x2, y2] = await this.point(to, ...args);
    const [x1, y1] = await this.point(from, ...args);
    await xInput(this.helper, this.env, "pointer-drag", x1, y1, x2, y2);
  }

  /** Moves the pointer over the element, without pressing. */
  async hover(find: string, ...args: unknown[]): Promise<void> {
    const [x, y] = await this.point(find, ...args);
    await xInput(this.helper, this.env, "move", x, y);
  }

  /**
   * Clicks until `landed` answers true. A busy window can drop a click, and
   * waiting on for an effect that never comes fails the test: a click whose
   * effect has not shown after a while is made again. Only for clicks that
   * do no harm once their effect is there (open, choose, close, a tab).
   */
  async clickUntil(what: string, find: string, landed: () => Promise<boolean>, ...args: unknown[]): Promise<void> {
    const end = Date.now() + 60000;
    for (;;) {
      await this.clickAt(find, ...args);
      const retry = Math.min(end, Date.now() + 10000);
      while (Date.now() < retry) {
        if (await landed().catch(() => false)) return;
        await sleep(100);
      }
      if (await landed().catch(() => false)) return;
      if (Date.now() >= end) throw new Error(`timed out waiting for ${what}`);
    }
  }

  /** `clickUntil` on the element a selector finds. */
  clickSelectorUntil(what: string, selector: string, landed: () => Promise<boolean>): Promise<void> {
    return this.clickUntil(what, `return document.querySelector(args[0]);`, landed, selector);
  }

  /** `clickUntil` on the first button (or summary) inside `scope` whose text is exactly `text`. */
  clickTextUntil(what: string, text: string, scope: string, landed: () => Promise<boolean>): Promise<void> {
    return this.clickUntil(what, TEXT_BUTTON, landed, text, scope);
  }

  click(selector: string): Promise<void> {
    return this.clickAt(`return document.querySelector(args[0]);`, selector);
  }

  /** The first button (or summary) inside `scope` whose text is exactly `text`. */
  clickText(text: string, scope = "body"): Promise<void> {
    return this.clickAt(TEXT_BUTTON, text, scope);
  }

  /**
   * Clicks the field until it has the focus and types into it: on a loaded
   * machine a key typed before the field has the focus is lost, and so can the click be.
   */
  async typeInto(field: string, text: string): Promise<void> {
    await this.clickSelectorUntil("the field's focus", field, () =>
      this.s.run<boolean>(`return document.activeElement === document.querySelector(args[0]);`, field),
    );
    await this.type(text);
    await until("the typed text", () => this.s.run<boolean>(`return document.querySelector(args[0]).value === args[1];`, field, text));
  }

  type(text: string): Promise<void> {
    return xInput(this.helper, this.env, "type", text);
  }

  key(name: string): Promise<void> {
    return xInput(this.helper, this.env, "key", name);
  }

  async screenshot(dir: string, name: string): Promise<void> {
    const png = await this.s.cmd<string>("GET", "/screenshot");
    writeFileSync(join(process.env.E2E_SHOTS ?? dir, `${name}.png`), Buffer.from(png, "base64"));
  }
}
