// The developer parameters' parser is in a developer bundle and nowhere in a release one.
import { fileURLToPath } from "node:url";
import { build, type Rollup } from "vite";
import { afterEach, describe, expect, it } from "vitest";

const ENTRY = fileURLToPath(new URL("./testing/dev-params-entry.ts", import.meta.url));
// The parser's seed bound: no other code in this module's bundle carries it.
const PARSER_MARK = /0xffffffff|4294967295/i;

async function bundleFor(variant: string | undefined): Promise<string> {
  if (variant === undefined) delete process.env.VITE_VELANDRO_VARIANT;
  else process.env.VITE_VELANDRO_VARIANT = variant;
  const output = (await build({
    configFile: false,
    logLevel: "silent",
    envPrefix: "VITE_",
    build: {
      write: false,
      lib: { entry: ENTRY, formats: ["es"], fileName: "entry" },
      target: "es2022",
    },
  })) as Rollup.RollupOutput | Rollup.RollupOutput[];
  const outputs = Array.isArray(output) ? output : [output];
  return outputs
    .flatMap((o) => o.output)
    .map((chunk) => ("code" in chunk ? chunk.code : ""))
    .join("\n");
}

describe("developer route parameters in a bundle", () => {
  afterEach(() => void delete process.env.VITE_VELANDRO_VARIANT);

  it.each([
    [undefined, false],
    ["production", false],
    ["beta", false],
    ["development", true],
    ["internal", true],
  ])(
    "built for %s: parser kept %s",
    async (variant, kept) => {
      expect(PARSER_MARK.test(await bundleFor(variant))).toBe(kept);
    },
    60_000,
  );
});
