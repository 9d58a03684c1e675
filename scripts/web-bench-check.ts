// Which web benchmark files exist, and whether a `vitest bench` report shows every one of them
// measured. A benchmark that is skipped, or a file that failed to load, is a problem to report,
// never a silent gap.
import { readdirSync } from "node:fs";
import { join, relative, resolve } from "node:path";

const SKIPPED_DIRECTORIES = new Set(["node_modules", "build", ".git"]);
const BENCH_FILE = /\.bench\.tsx?$/;

/** Every benchmark file below the root, as paths relative to it, in a stable order. */
export function findBenchFiles(root: string): string[] {
  const found: string[] = [];
  const pending = [resolve(root)];
  while (pending.length > 0) {
    const directory = pending.pop()!;
    for (const entry of readdirSync(directory, { withFileTypes: true })) {
      const path = join(directory, entry.name);
      if (entry.isDirectory()) {
        if (!SKIPPED_DIRECTORIES.has(entry.name)) pending.push(path);
      } else if (entry.isFile() && BENCH_FILE.test(entry.name)) {
        found.push(relative(resolve(root), path));
      }
    }
  }
  return found.sort();
}

/** The part of vitest's `--outputJson` report that tells what was measured. */
export interface BenchReport {
  files: {
    filepath: string;
    groups: { fullName: string; benchmarks: { name: string; sampleCount: number }[] }[];
  }[];
}

// Conditional or skipped benchmarks leave no trace in the report, so their sources are refused.
const SKIPPING_CALL = /\b(?:bench|describe)\s*\.\s*(?:skip|skipIf|runIf|todo)\b/;

/** Problems that make the benchmark run a failure; empty when every file was measured. */
export function benchProblems(
  root: string,
  files: readonly string[],
  report: BenchReport,
  sourceOf: (file: string) => string,
): string[] {
  if (files.length === 0) return ["no web benchmark files were found"];
  const problems: string[] = [];
  const byPath = new Map(report.files.map((f) => [resolve(f.filepath), f]));
  for (const file of files) {
    if (SKIPPING_CALL.test(sourceOf(file))) {
      problems.push(`${file}: a benchmark may not be skipped or made conditional`);
    }
    const measured = byPath.get(resolve(root, file));
    if (!measured || measured.groups.length === 0) {
      problems.push(`${file}: nothing was measured`);
      continue;
    }
    for (const group of measured.groups) {
      if (group.benchmarks.length === 0) problems.push(`${file} > ${group.fullName}: no benchmark`);
      for (const b of group.benchmarks) {
        if (!(b.sampleCount > 0)) problems.push(`${file} > ${b.name}: no samples`);
      }
    }
  }
  return problems;
}
