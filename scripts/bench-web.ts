// Runs every web benchmark through `vitest bench` and fails unless each file was measured.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { benchProblems, findBenchFiles, type BenchReport } from "./web-bench-check";

const root = process.cwd();
const files = findBenchFiles(root);
const reportPath = join(mkdtempSync(join(tmpdir(), "velandro-bench-")), "report.json");
let status = 0;
let report: BenchReport = { files: [] };
if (files.length > 0) {
  // One file at a time: a benchmark sharing the machine with another one measures both.
  const run = spawnSync(
    "npx",
    ["vitest", "bench", "--run", "--no-file-parallelism", "--outputJson", reportPath, ...files],
    { stdio: "inherit" },
  );
  if (run.status !== 0) status = 1;
  try {
    report = JSON.parse(readFileSync(reportPath, "utf8")) as BenchReport;
  } catch {
    status = 1;
  }
}
const problems = benchProblems(root, files, report, (file) =>
  readFileSync(join(root, file), "utf8"),
);
for (const problem of problems) console.error(`bench: ${problem}`);
process.exit(problems.length > 0 ? 1 : status);
