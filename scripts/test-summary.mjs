// Sums the JUnit reports of every test layer into one closing line.
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2] ?? "build/reports";
let passed = 0;
let failed = 0;
let skipped = 0;
const failures = [];
for (const name of existsSync(dir) ? readdirSync(dir).sort() : []) {
  if (!name.endsWith(".xml")) continue;
  const xml = readFileSync(join(dir, name), "utf8");
  const cases = xml.match(/<testcase\b[\s\S]*?(?:\/>|<\/testcase>)/g) ?? [];
  for (const c of cases) {
    const head = c.match(/<testcase\b[^>]*>/)?.[0] ?? c;
    if (/<(failure|error)\b/.test(c) || /status="fail"/.test(head)) {
      failed += 1;
      failures.push(`${name}: ${head.match(/name="([^"]*)"/)?.[1] ?? "?"}`);
    } else if (/<skipped\b/.test(c) || /status="(notrun|disabled)"/.test(head)) {
      skipped += 1;
    } else {
      passed += 1;
    }
  }
}
for (const f of failures) console.log(`FAILED ${f}`);
console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ""}`);
