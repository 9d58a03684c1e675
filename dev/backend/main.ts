// Starts the local backend until SIGINT or SIGTERM:
//   npx tsx dev/backend/main.ts --data DIR --settings FILE [--port N]
import { resolve } from "node:path";
import { parseArgs } from "node:util";
import { startLocalBackend } from "./local-backend";

const { values } = parseArgs({
  options: {
    data: { type: "string" },
    settings: { type: "string" },
    port: { type: "string", default: "0" },
  },
});
if (
  values.data === undefined ||
  values.settings === undefined ||
  !/^[0-9]{1,5}$/.test(values.port)
) {
  console.error("usage: main.ts --data DIR --settings FILE [--port N]");
  process.exit(2);
}

const backend = await startLocalBackend({
  dataDir: resolve(values.data),
  settingsFile: resolve(values.settings),
  port: Number(values.port),
});
console.log(
  `[local backend] listening at ${backend.settings.url} (127.0.0.1:${backend.port}); settings in ${resolve(values.settings)}`,
);

let stopping = false;
const stop = (): void => {
  if (stopping) return;
  stopping = true;
  backend.stop().then(
    () => process.exit(0),
    () => process.exit(1),
  );
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
