// The shared contract of the local file store: requests and the answers the real store gives,
// one JSON object a line. Any implementation of `local_store` (the host's, or a fake in the
// web tier) must answer every line the same way, in order, starting from an empty store.
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

export type StoreContractAnswer =
  { readonly ok: true; readonly value: unknown } | { readonly ok: false; readonly error: string };

export interface StoreContractLine {
  readonly line: number;
  readonly request: Readonly<Record<string, unknown>>;
  /** The answer envelope, or absent when the request must be refused as unparsable. */
  readonly answer?: StoreContractAnswer;
  readonly refused: boolean;
}

export const STORE_CONTRACT_PATH = resolve("tests/fixtures/store-contract.jsonl");

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function parseAnswer(value: unknown): StoreContractAnswer | undefined {
  if (!isRecord(value)) return undefined;
  if (value.ok === true && "value" in value) return { ok: true, value: value.value };
  if (value.ok === false && typeof value.error === "string")
    return { ok: false, error: value.error };
  return undefined;
}

export function loadStoreContract(path = STORE_CONTRACT_PATH): StoreContractLine[] {
  const lines = readFileSync(path, "utf8").split("\n");
  const entries: StoreContractLine[] = [];
  lines.forEach((text, index) => {
    if (text.trim() === "") return;
    const parsed: unknown = JSON.parse(text);
    if (!isRecord(parsed) || !isRecord(parsed.request))
      throw new Error(`store contract line ${index + 1}: no request object`);
    const refused = parsed.refused === true;
    const answer = parseAnswer(parsed.answer);
    if (!refused && answer === undefined)
      throw new Error(`store contract line ${index + 1}: no answer`);
    entries.push({ line: index + 1, request: parsed.request, answer, refused });
  });
  return entries;
}
