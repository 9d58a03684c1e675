// Sums the JUnit reports of every test layer into one closing line.
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2] ?? "build/reports";
let passed = 0;
let failed = 0;
let skipped = 0;
const failures = [];

const unescape = (text) =>
  text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#x([0-9a-f]+);/gi, (_m, hex) => String.fromCodePoint(parseInt(hex, 16)))
    .replace(/&#([0-9]+);/g, (_m, decimal) => String.fromCodePoint(Number(decimal)))
    .replace(/&amp;/g, "&");

// `name`, not `classname`: the attribute must start after whitespace.
const attribute = (tag, key) => tag.match(new RegExp(`\\s${key}="([^"]*)"`))?.[1];

const caseTitle = (head) => {
  const suite = attribute(head, "classname");
  const title = unescape(attribute(head, "name") ?? "?");
  return suite ? `${unescape(suite)} > ${title}` : title;
};

// The failure's own message, so the closing lines say what failed without the layer's log.
const failureMessage = (testcase) => {
  const tag = testcase.match(/<(?:failure|error)\b[^>]*>/)?.[0];
  const message = tag ? attribute(tag, "message") : undefined;
  return message ? ` (${unescape(message).replace(/\s+/g, " ").slice(0, 600)})` : "";
};
for (const name of existsSync(dir) ? readdirSync(dir).sort() : []) {
  if (!name.endsWith(".xml")) continue;
  const xml = readFileSync(join(dir, name), "utf8");
  const cases = xml.match(/<testcase\b[\s\S]*?(?:\/>|<\/testcase>)/g) ?? [];
  for (const c of cases) {
    const head = c.match(/<testcase\b[^>]*>/)?.[0] ?? c;
    if (/<(failure|error)\b/.test(c) || /status="fail"/.test(head)) {
      failed += 1;
      failures.push(`${name}: ${caseTitle(head)}${failureMessage(c)}`);
    } else if (/<skipped\b/.test(c) || /status="(notrun|disabled)"/.test(head)) {
      skipped += 1;
    } else {
      passed += 1;
    }
  }
}
for (const f of failures) console.log(`FAILED ${f}`);
console.log(`${passed} passed, ${failed} failed${skipped ? `, ${skipped} skipped` : ""}`);
