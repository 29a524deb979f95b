// npm run service                           start on PORT (8787)
// npm run service -- --new-token <account>  print a new bearer token for an account
// npm run service -- --new-project <account> <title>
import { issueToken } from "./auth.ts";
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
  if (args.length > 0) {
    console.error(`unknown argument ${args[0]}`);
    return 2;
  }
  const service = await startService({ dbPath, port: configuredPort() });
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
