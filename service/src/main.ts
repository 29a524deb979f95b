// npm run service                           start on PORT (8787)
// npm run service -- --new-token <account>  print a new bearer token for an account
// npm run service -- --new-project <account> <title>
// npm run service -- --new-pairing-code <account> [project]  print a pairing code ({s, c, p} JSON)
import { issueToken } from "./auth.ts";
import { newPairingCode } from "./codes.ts";
import { configuredDbPath, configuredPort } from "./config.ts";
import { openDb } from "./db.ts";
import { createProject } from "./routes/projects.ts";
import { startService } from "./server.ts";

async function main(args: string[]): Promise<number> {
  const dbPath = configuredDbPath();
  if (args[0] === "--new-token" || args[0] === "--new-project") {
    const account = args[1] ?? "";
    if (account.trim() === "" || (args[0] === "--new-project" && !args[2])) {
      console.error(args[0] === "--new-token" ? "usage: --new-token <account>" : "usage: --new-project <account> <title>");
      return 2;
    }
    const db = openDb(dbPath);
    try {
      console.log(args[0] === "--new-token" ? issueToken(db, account) : createProject(db, account, args[2]));
    } finally {
      db.close();
    }
    return 0;
  }
  if (args[0] === "--new-pairing-code") {
    const [account = "", project] = args.slice(1);
    if (account.trim() === "") {
      console.error("usage: --new-pairing-code <account> [project]");
      return 2;
    }
    const db = openDb(dbPath);
    try {
      if (project !== undefined) {
        const owner = db.prepare("SELECT account_id FROM projects WHERE id = ?").get(project) as { account_id: string } | undefined;
        if (owner?.account_id !== account) {
          console.error(`no project ${project} of ${account}`);
          return 2;
        }
      }
      const server = process.env.SPLICEWRIGHT_SERVICE_URL || `http://127.0.0.1:${configuredPort()}`;
      const code = newPairingCode(db, Date.now(), account, project ?? null);
      console.log(JSON.stringify(project === undefined ? { s: server, c: code } : { s: server, c: code, p: project }));
    } finally {
      db.close();
    }
    return 0;
  }
  if (args.length > 0) {
    console.error(`unknown argument ${args[0]}`);
    return 2;
  }
  const service = await startService({ dbPath, port: configuredPort(), publicUrl: process.env.SPLICEWRIGHT_SERVICE_URL });
  console.error(`service listening on ${service.url} (database ${dbPath})`);
  const stop = () => void service.close().then(() => process.exit(0));
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
  return -1;
}

main(process.argv.slice(2)).then(
  (code) => {
    if (code >= 0) process.exit(code);
  },
  (error) => {
    console.error(error instanceof Error ? error.message : String(error));
    process.exit(1);
  },
);
