import { describe, expect, it } from "vitest";
import { createSessionPointer, EMPTY_POINTER, purgeEpoch } from "./session-pointer";
import { mapPort } from "./test-secret-port";

const BASE = "velandro.auth.production";
const PKEY = `${BASE}.pointer`;
const A = "aaaa1111";
const B = "bbbb2222";
const C = "cccc3333";
const epoch = (t: string) => `${BASE}.session.${t}`;

function setup(initial: Record<string, string> = {}) {
  const port = mapPort(initial);
  const lines: string[] = [];
  const pointer = createSessionPointer(port, BASE, (line) => lines.push(line));
  return { port, lines, pointer };
}

const stored = (port: ReturnType<typeof mapPort>) => JSON.parse(port.records.get(PKEY) ?? "null");

describe("loading the pointer", () => {
  it("first start reads as empty and writes nothing until a token is registered", async () => {
    const { port, pointer, lines } = setup();
    await pointer.load();
    expect(pointer.current()).toBeNull();
    expect(port.calls.filter((c) => c.startsWith("write"))).toEqual([]);
    expect(await pointer.register(A)).toBe(true);
    expect(stored(port)).toEqual({ current: null, garbage: [A] });
    expect(lines).toEqual([]);
  });

  it.each([
    ["not JSON", "{"],
    ["a third key", JSON.stringify({ current: A, garbage: [], extra: 1 })],
    ["an upper-case token", JSON.stringify({ current: "AAAA1111", garbage: [] })],
    ["a short token", JSON.stringify({ current: null, garbage: ["abc"] })],
    ["a missing key", JSON.stringify({ current: A })],
    ["an array", "[]"],
  ])("a pointer with %s reads as signed out and logs", async (_name, text) => {
    const { pointer, lines } = setup({ [PKEY]: text });
    await pointer.load();
    expect(pointer.current()).toBeNull();
    expect(lines).toEqual(["auth pointer unreadable: reads as signed out"]);
  });

  it("an unreadable pointer logs, reads as empty and blocks updates until a read succeeds", async () => {
    const { port, pointer, lines } = setup({
      [PKEY]: JSON.stringify({ current: A, garbage: [B] }),
    });
    port.failReads(PKEY, 2);
    await pointer.load();
    expect(pointer.current()).toBeNull();
    expect(lines).toEqual(["secure store read failed: storage"]);
    expect(await pointer.register(C)).toBe(false);
    expect(stored(port)).toEqual({ current: A, garbage: [B] });
    // the third read succeeds: the update works on the stored pointer, not on the empty one
    expect(await pointer.register(C)).toBe(true);
    expect(stored(port)).toEqual({ current: A, garbage: [B, C] });
    expect(pointer.current()).toBe(A);
  });
});

describe("pointer updates", () => {
  it("moves tokens through register, commit and release", async () => {
    const { port, pointer } = setup();
    await pointer.load();
    expect(await pointer.register(A)).toBe(true);
    expect(await pointer.register(A)).toBe(true);
    expect(stored(port)).toEqual({ current: null, garbage: [A] });
    expect(await pointer.commit(A)).toEqual({ ok: true, replaced: null });
    expect(stored(port)).toEqual({ current: A, garbage: [] });
    await pointer.register(B);
    expect(await pointer.commit(B)).toEqual({ ok: true, replaced: A });
    expect(stored(port)).toEqual({ current: B, garbage: [A] });
    expect(await pointer.release(B)).toBe(true);
    expect(stored(port)).toEqual({ current: null, garbage: [A, B] });
    expect(pointer.current()).toBeNull();
  });

  it("release of a token that is not current keeps the current one", async () => {
    const { port, pointer } = setup({ [PKEY]: JSON.stringify({ current: A, garbage: [] }) });
    await pointer.load();
    expect(await pointer.release(B)).toBe(true);
    expect(stored(port)).toEqual({ current: A, garbage: [B] });
  });

  it("a commit of the current token writes nothing", async () => {
    const { port, pointer } = setup({ [PKEY]: JSON.stringify({ current: A, garbage: [] }) });
    await pointer.load();
    const before = port.calls.length;
    expect(await pointer.commit(A)).toEqual({ ok: true, replaced: null });
    expect(port.calls.length).toBe(before);
  });

  it("a failed write answers not ok and leaves memory as it was", async () => {
    const { port, pointer, lines } = setup({ [PKEY]: JSON.stringify({ current: A, garbage: [] }) });
    await pointer.load();
    port.failWrites(PKEY, 1);
    expect(await pointer.commit(B)).toEqual({ ok: false, replaced: null });
    expect(pointer.current()).toBe(A);
    expect(lines).toEqual(["secure store write failed: storage"]);
    expect(await pointer.commit(B)).toEqual({ ok: true, replaced: A });
  });

  it("refuses a token that would make the pointer unreadable", async () => {
    const { port, pointer } = setup();
    await pointer.load();
    expect(await pointer.register("NOT-A-TOKEN")).toBe(false);
    expect(port.records.has(PKEY)).toBe(false);
  });

  it("serialises updates and lets close wait for the queued ones, then refuses", async () => {
    const { port, pointer } = setup();
    await pointer.load();
    const queued = [pointer.register(A), pointer.register(B), pointer.commit(C)];
    const closing = pointer.close();
    expect(await pointer.register("dddd4444")).toBe(false);
    await closing;
    expect(await Promise.all(queued)).toEqual([true, true, { ok: true, replaced: null }]);
    expect(stored(port)).toEqual({ current: C, garbage: [A, B] });
  });

  it("reads an epoch's stored session", async () => {
    const { pointer, port } = setup({ [epoch(A)]: '{"user":{}}' });
    expect(await pointer.readSession(A)).toBe('{"user":{}}');
    expect(await pointer.readSession(B)).toBeNull();
    port.failReads(epoch(A));
    expect(await pointer.readSession(A)).toBeNull();
  });
});

function epochRecords(token: string, flows: readonly string[] = ["flow_id-1"]) {
  const key = epoch(token);
  const records: Record<string, string> = {
    [key]: "{}",
    [`${key}-user`]: "{}",
    [`${key}-code-verifier`]: "v",
    [`${key}-flows-code-verifier`]: JSON.stringify([...flows, "x", 7]),
  };
  for (const id of flows) records[`${key}-flow-${id}-code-verifier`] = "f";
  return records;
}

describe("purging an epoch", () => {
  it("deletes every key in order, the flow list last", async () => {
    const { port } = setup(epochRecords(A, ["flow_id-1", "flow_id-2"]));
    expect(await purgeEpoch(port, BASE, A, () => {})).toBe(true);
    const key = epoch(A);
    expect(port.calls).toEqual([
      `read ${key}-flows-code-verifier`,
      `delete ${key}`,
      `delete ${key}-user`,
      `delete ${key}-code-verifier`,
      `delete ${key}-flow-flow_id-1-code-verifier`,
      `delete ${key}-flow-flow_id-2-code-verifier`,
      `delete ${key}-flows-code-verifier`,
    ]);
    expect(port.records.size).toBe(0);
  });

  it("a failed flow-list read still deletes the main keys, keeps the list and answers false", async () => {
    const { port, lines } = setup(epochRecords(A));
    const key = epoch(A);
    port.failReads(`${key}-flows-code-verifier`, 1);
    expect(await purgeEpoch(port, BASE, A, (l) => lines.push(l))).toBe(false);
    expect([...port.records.keys()].sort()).toEqual([
      `${key}-flow-flow_id-1-code-verifier`,
      `${key}-flows-code-verifier`,
    ]);
    expect(lines).toEqual(["secure store read failed: storage"]);
  });

  it("a delete that fails once is retried and counts as deleted", async () => {
    const { port, lines } = setup(epochRecords(A));
    port.failDeletes(epoch(A), 1);
    expect(await purgeEpoch(port, BASE, A, (l) => lines.push(l))).toBe(true);
    expect(port.records.size).toBe(0);
    expect(lines).toEqual(["secure store delete failed: busy"]);
  });

  it("a delete that fails twice keeps the flow list and answers false", async () => {
    const { port } = setup(epochRecords(A));
    port.failDeletes(`${epoch(A)}-user`, 2);
    expect(await purgeEpoch(port, BASE, A, () => {})).toBe(false);
    expect([...port.records.keys()].sort()).toEqual([
      `${epoch(A)}-flows-code-verifier`,
      `${epoch(A)}-user`,
    ]);
  });
});

describe("discard and collect", () => {
  it("discard purges at once and keeps the token as garbage until collection", async () => {
    const { port, pointer } = setup(epochRecords(A));
    await pointer.load();
    await pointer.discard(A);
    expect(port.records.has(epoch(A))).toBe(false);
    expect(stored(port)).toEqual({ current: null, garbage: [A] });
    await pointer.collect();
    expect(stored(port)).toEqual(EMPTY_POINTER);
  });

  it("collect drops only the fully purged tokens, in one update", async () => {
    const { port, pointer } = setup({
      ...epochRecords(A),
      ...epochRecords(B),
      [PKEY]: JSON.stringify({ current: C, garbage: [A, B] }),
    });
    port.failDeletes(`${epoch(B)}-code-verifier`, 2);
    await pointer.load();
    await pointer.collect();
    expect(stored(port)).toEqual({ current: C, garbage: [B] });
    expect(port.calls.filter((c) => c === `write ${PKEY}`)).toHaveLength(1);
    expect(port.records.has(`${epoch(B)}-flows-code-verifier`)).toBe(true);
  });
});
