import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

function summarise(reports: Record<string, string>): string[] {
  const dir = mkdtempSync(join(tmpdir(), "velandro-reports-"));
  for (const [name, xml] of Object.entries(reports)) writeFileSync(join(dir, name), xml);
  return execFileSync(process.execPath, ["scripts/test-summary.mjs", dir], { encoding: "utf8" })
    .trim()
    .split("\n");
}

describe("the closing summary of every test layer", () => {
  it("counts passed, failed and skipped cases across the reports", () => {
    const lines = summarise({
      "host.xml": `<testsuites><testsuite name="Store">
  <testcase name="Writes" status="run" classname="Store"/>
  <testcase name="Skipped" status="notrun" classname="Store"/>
  <testcase name="Reads" status="run" classname="Store"><failure message="store.cpp:12&#10;Expected: 1"/></testcase>
</testsuite></testsuites>`,
      "web.xml": `<testsuite><testcase classname="domain/a.test.ts" name="a &gt; b"></testcase></testsuite>`,
      "notes.txt": "not a report",
    });
    expect(lines).toEqual([
      "FAILED host.xml: Store > Reads (store.cpp:12 Expected: 1)",
      "2 passed, 1 failed, 1 skipped",
    ]);
  });

  it("names each failed case by its own name and suite with its message", () => {
    const lines = summarise({
      "fuzz.xml": `<testsuite name="fuzz">
  <testcase classname="fuzz" name="fuzz target builds"/>
  <testcase classname="fuzz" name="bounded fuzz run finds no fault"><failure message="leak: build/fuzz/bounded/artifacts/leak-1 &quot;{}&quot;"/></testcase>
</testsuite>`,
      "e2e.xml": `<testsuite><testcase classname="e2e/ride.test.ts" name="rides"><failure>no message</failure></testcase></testsuite>`,
    });
    expect(lines).toEqual([
      "FAILED e2e.xml: e2e/ride.test.ts > rides",
      'FAILED fuzz.xml: fuzz > bounded fuzz run finds no fault (leak: build/fuzz/bounded/artifacts/leak-1 "{}")',
      "1 passed, 2 failed",
    ]);
  });
});
