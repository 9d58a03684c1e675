import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { benchProblems, findBenchFiles, type BenchReport } from "../scripts/web-bench-check";

function tree(files: readonly string[], directories: readonly string[] = []): string {
  const root = mkdtempSync(join(tmpdir(), "velandro-bench-tree-"));
  for (const directory of directories) mkdirSync(join(root, directory), { recursive: true });
  for (const file of files) {
    mkdirSync(dirname(join(root, file)), { recursive: true });
    writeFileSync(join(root, file), "");
  }
  return root;
}

describe("finding web benchmark files", () => {
  const files = [
    "domain/a.bench.ts",
    "tools/deep/b.bench.tsx",
    "node_modules/lib/c.bench.ts",
    "build/dev/d.bench.ts",
    "domain/e.test.ts",
  ];
  it.each([
    ["with no fit folder", files, [], []],
    ["with an empty fit folder", files, ["fit"], []],
    ["with a benchmark in fit", [...files, "fit/f.bench.ts"], [], ["fit/f.bench.ts"]],
  ])("finds every one outside dependencies and build output, %s", (_n, present, dirs, extra) => {
    expect(findBenchFiles(tree(present, dirs))).toEqual(
      ["domain/a.bench.ts", ...extra, "tools/deep/b.bench.tsx"].sort(),
    );
  });
});

describe("checking a benchmark report", () => {
  const root = "/repo";
  const measured = (
    name: string,
    sampleCount = 10,
  ): BenchReport["files"][number]["groups"][number] => ({
    fullName: `group of ${name}`,
    benchmarks: [
      { name: `${name} baseline`, sampleCount },
      { name, sampleCount },
    ],
  });
  const report = (...files: [string, BenchReport["files"][number]["groups"]][]): BenchReport => ({
    files: files.map(([file, groups]) => ({ filepath: `${root}/${file}`, groups })),
  });
  const plain = () => 'bench("x", () => {});';

  it.each<[string, string[], BenchReport, (file: string) => string, string[]]>([
    ["every file measured", ["a.bench.ts"], report(["a.bench.ts", [measured("a")]]), plain, []],
    ["no files at all", [], report(), plain, ["no web benchmark files were found"]],
    [
      "a file missing from the report",
      ["a.bench.ts", "b.bench.ts"],
      report(["a.bench.ts", [measured("a")]]),
      plain,
      ["b.bench.ts: nothing was measured"],
    ],
    [
      "a file that failed to load",
      ["a.bench.ts"],
      report(["a.bench.ts", []]),
      plain,
      ["a.bench.ts: nothing was measured"],
    ],
    [
      "a group without benchmarks",
      ["a.bench.ts"],
      report(["a.bench.ts", [{ fullName: "empty", benchmarks: [] }]]),
      plain,
      ["a.bench.ts > empty: no benchmark"],
    ],
    [
      "a benchmark without samples",
      ["a.bench.ts"],
      report(["a.bench.ts", [measured("a", 0)]]),
      plain,
      ["a.bench.ts > a baseline: no samples", "a.bench.ts > a: no samples"],
    ],
    ...["describe.runIf(ready)", "describe.skipIf(ci)", "bench.skip", "bench.todo"].map<
      [string, string[], BenchReport, (file: string) => string, string[]]
    >((call) => [
      `a source with ${call}`,
      ["a.bench.ts"],
      report(["a.bench.ts", [measured("a")]]),
      () => `${call}("x", () => {});`,
      ["a.bench.ts: a benchmark may not be skipped or made conditional"],
    ]),
  ])("%s", (_n, files, given, sourceOf, problems) => {
    expect(benchProblems(root, files, given, sourceOf)).toEqual(problems);
  });
});
