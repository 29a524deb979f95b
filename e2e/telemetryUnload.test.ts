// A report the page is still sending when it reloads: the send is cut off,
// the report goes to the shell's queue on the page's way out, and the next
// page sends it again. Its server here takes requests and never answers, so
// the send is always under way when the page goes.
import { createServer, type Server, type Socket } from "node:net";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { Driver, freePort, privateEnv, removeDir, Session, sleep, until } from "./testing/harness";
import { useServer } from "./testing/standIn";

describe("a report under way as the page reloads", () => {
  let dir = "";
  let env: NodeJS.ProcessEnv;
  let driver: Driver | undefined;
  let s: Session;
  let server: Server;
  const sockets: Socket[] = [];
  /** The bodies of the report posts the server has seen. */
  const received: string[] = [];

  beforeAll(async () => {
    const port = await freePort();
    server = createServer((socket) => {
      sockets.push(socket);
      let text = "";
      socket.on("data", (chunk) => {
        text += chunk.toString("utf8");
        const at = text.indexOf("\r\n\r\n");
        if (at >= 0 && /^POST \/api\/report-error /.test(text)) {
          const length = Number(/content-length: (\d+)/i.exec(text.slice(0, at))?.[1] ?? 0);
          if (Buffer.byteLength(text.slice(at + 4)) >= length) {
            received.push(text.slice(at + 4));
            text = "";
          }
        }
      });
      socket.on("error", () => undefined);
    });
    await new Promise<void>((ok) => server.listen(port, "127.0.0.1", ok));
    ({ dir, env } = privateEnv());
    driver = new Driver(env);
    s = await driver.start();
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 60000);
    await useServer(s, `http://127.0.0.1:${port}`);
  });

  afterAll(async () => {
    await driver?.stop();
    for (const socket of sockets) socket.destroy();
    await new Promise((ok) => server?.close(ok));
    if (dir) removeDir(dir);
  });

  it("reaches the store on the page's way out and is sent again by the next page", async () => {
    let n = 0;
    // Reports count once the page's telemetry runs; until then they are dropped.
    const mine = () => received.filter((body) => body.includes("e2e: under way at the reload"));
    await until(
      "a report under way",
      async () => {
        n += 1;
        await s.run(`setTimeout(() => { throw new Error("e2e: under way at the reload #" + args[0]); }, 0);`, n);
        await sleep(500);
        return mine().length > 0;
      },
      60000,
    );
    const first = JSON.parse(mine()[0]) as { message: string };
    expect(first.message).toMatch(/^e2e: under way at the reload #\d+$/);
    await s.run(`setTimeout(() => location.reload(), 0);`);
    await sleep(500);
    await until("the workspace", () => s.run<boolean>(`return !!document.querySelector("[data-testid=open-settings]");`), 60000);
    // The next page's start sends the queue: the same report once more.
    await until("the report sent again", async () => mine().filter((b) => JSON.parse(b).message === first.message).length > 1, 60000);
  });
});
