// Writes the catalog files from the fixed seed: `npx tsx scripts/catalog/generate.ts`.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { catalogFiles } from "./catalog-files";

const root = fileURLToPath(new URL("../..", import.meta.url));
for (const [path, bytes] of Object.entries(catalogFiles())) {
  writeFileSync(join(root, path), bytes);
  console.log(`${path}: ${bytes.length} bytes`);
}
