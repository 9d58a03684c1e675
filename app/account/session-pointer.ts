// The persisted pointer naming the current sign-in epoch and the epochs whose keys are garbage.
// A new epoch is registered as garbage before its client writes anything and committed only once
// bound, so a crash at any step leaves keys that the next start-up collects.
import type { DevLog } from "../config/dev-logger";
import { arrayOf, atRoot, nullableOf, objectOf } from "../../domain/validation/parsers";
import { patternParser } from "../../domain/validation/identifiers";
import {
  CODE_VERIFIER_SUFFIX,
  EPOCH_TOKEN,
  epochStorageKey,
  flowIdsOf,
  flowKey,
  FLOWS_SUFFIX,
  pointerKey,
  secureStoreKey,
  USER_SUFFIX,
} from "./session-keys";
import { deleteSecret, FAILED, readSecret, writeSecret, type SecretPort } from "./secret-port";

export interface SessionPointer {
  readonly current: string | null;
  readonly garbage: readonly string[];
}

export const EMPTY_POINTER: SessionPointer = Object.freeze({
  current: null,
  garbage: Object.freeze([]) as readonly string[],
});

export const POINTER_UNREADABLE = "auth pointer unreadable: reads as signed out";

const epochToken = patternParser(EPOCH_TOKEN, "expected an epoch token");
export const parseSessionPointer = atRoot(
  objectOf({ current: nullableOf(epochToken), garbage: arrayOf(epochToken) }),
);

/** The pointer a stored text stands for, or null when it is not one. */
export function pointerFromText(text: string): SessionPointer | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const parsed = parseSessionPointer(value);
  return parsed.ok ? parsed.value : null;
}

export interface CommitResult {
  readonly ok: boolean;
  readonly replaced: string | null;
}

export interface SessionPointerStore {
  load(): Promise<void>;
  current(): string | null;
  register(token: string): Promise<boolean>;
  commit(token: string): Promise<CommitResult>;
  release(token: string): Promise<boolean>;
  discard(token: string): Promise<void>;
  collect(): Promise<void>;
  readSession(token: string): Promise<string | null>;
  close(): Promise<void>;
}

const withGarbage = (garbage: readonly string[], token: string): readonly string[] =>
  garbage.includes(token) ? garbage : [...garbage, token];

const samePointer = (a: SessionPointer, b: SessionPointer): boolean =>
  a.current === b.current &&
  a.garbage.length === b.garbage.length &&
  a.garbage.every((token, index) => b.garbage[index] === token);

const isPointer = (value: SessionPointer): boolean =>
  (value.current === null || EPOCH_TOKEN.test(value.current)) &&
  value.garbage.every((token) => EPOCH_TOKEN.test(token));

/** Deletes one key, trying twice. */
async function deleteTwice(port: SecretPort, key: string, log: DevLog): Promise<boolean> {
  return (await deleteSecret(port, key, log)) || (await deleteSecret(port, key, log));
}

/**
 * Deletes one epoch's keys. The flow list goes last and only after everything else, so an
 * incomplete purge can still find its flow keys at the next collection.
 */
export async function purgeEpoch(
  port: SecretPort,
  base: string,
  token: string,
  log: DevLog,
): Promise<boolean> {
  const epochKey = epochStorageKey(base, token);
  const flows = await readSecret(port, secureStoreKey(epochKey + FLOWS_SUFFIX), log);
  let complete = flows !== FAILED;
  const keys = [
    epochKey,
    epochKey + USER_SUFFIX,
    epochKey + CODE_VERIFIER_SUFFIX,
    ...flowIdsOf(flows === FAILED ? null : flows).map((id) => flowKey(epochKey, id)),
  ];
  for (const key of keys) {
    if (!(await deleteTwice(port, secureStoreKey(key), log))) complete = false;
  }
  if (!complete) return false;
  return deleteTwice(port, secureStoreKey(epochKey + FLOWS_SUFFIX), log);
}

export function createSessionPointer(
  port: SecretPort,
  baseKey: string,
  log: DevLog,
): SessionPointerStore {
  const key = pointerKey(baseKey);
  let pointer: SessionPointer = EMPTY_POINTER;
  let readFailed = false;
  let closed = false;
  let chain: Promise<unknown> = Promise.resolve();

  async function read(): Promise<void> {
    const text = await readSecret(port, key, log);
    if (text === FAILED) {
      readFailed = true;
      pointer = EMPTY_POINTER;
      return;
    }
    readFailed = false;
    if (text === null) {
      pointer = EMPTY_POINTER;
      return;
    }
    const parsed = pointerFromText(text);
    if (parsed === null) log(POINTER_UNREADABLE);
    pointer = parsed ?? EMPTY_POINTER;
  }

  /** Queues one update; memory changes only after the write succeeded. */
  function update<T>(
    change: (from: SessionPointer) => SessionPointer,
    answer: (from: SessionPointer, ok: boolean) => T,
  ): Promise<T> {
    if (closed) return Promise.resolve(answer(pointer, false));
    const run = async (): Promise<T> => {
      if (readFailed) await read();
      if (readFailed) return answer(pointer, false);
      const from = pointer;
      const next = change(from);
      if (!isPointer(next)) return answer(from, false);
      if (samePointer(from, next)) return answer(from, true);
      const written = await writeSecret(port, key, JSON.stringify(next), log);
      if (written) pointer = next;
      return answer(from, written);
    };
    const queued = chain.then(run, run);
    chain = queued.catch(() => undefined);
    return queued;
  }

  const okOnly = (_from: SessionPointer, ok: boolean) => ok;

  return {
    load: () => read(),
    current: () => pointer.current,
    register: (token) =>
      update(
        (from) => ({ current: from.current, garbage: withGarbage(from.garbage, token) }),
        okOnly,
      ),
    commit: (token) =>
      update(
        (from) => {
          const rest = from.garbage.filter((entry) => entry !== token);
          const previous = from.current;
          return {
            current: token,
            garbage: previous !== null && previous !== token ? withGarbage(rest, previous) : rest,
          };
        },
        (from, ok) => ({
          ok,
          replaced: ok && from.current !== token ? from.current : null,
        }),
      ),
    release: (token) =>
      update(
        (from) => ({
          current: from.current === token ? null : from.current,
          garbage: withGarbage(from.garbage, token),
        }),
        okOnly,
      ),
    async discard(token) {
      await update(
        (from) => ({ current: from.current, garbage: withGarbage(from.garbage, token) }),
        okOnly,
      );
      await purgeEpoch(port, baseKey, token, log);
    },
    async collect() {
      const purged: string[] = [];
      for (const token of pointer.garbage) {
        if (await purgeEpoch(port, baseKey, token, log)) purged.push(token);
      }
      if (purged.length === 0) return;
      await update(
        (from) => ({
          current: from.current,
          garbage: from.garbage.filter((token) => !purged.includes(token)),
        }),
        okOnly,
      );
    },
    async readSession(token) {
      const text = await readSecret(port, secureStoreKey(epochStorageKey(baseKey, token)), log);
      return text === FAILED ? null : text;
    },
    async close() {
      closed = true;
      await chain;
    },
  };
}
