// An in-memory stand-in for the host's `local_store` command, for web-tier tests. It follows the
// host store's rules: entry kinds, same-directory moves, bytewise listing, size limits, canonical
// base64 and the "invalid" / "storage" answers. The contract suite runs it beside the real store.
import type { CommandArgs, HostBridge, Channel } from "../../apps/desktop/web/host/bridge";

export const STORE_LIMITS = {
  pathBytes: 640,
  segmentChars: 200,
  fileBytes: 25_165_824,
  appendBytes: 8_388_608,
  base64Chars: 33_554_432,
  maxCapacity: 9_007_199_254_740_991,
} as const;

export const STORE_OPS = [
  "directory",
  "list",
  "exists",
  "readText",
  "readBytes",
  "writeText",
  "writeBytes",
  "append",
  "move",
  "moveIfAbsent",
  "remove",
  "capacity",
] as const;
export type StoreOp = (typeof STORE_OPS)[number];

const FIELDS: Record<StoreOp, readonly string[]> = {
  directory: ["path"],
  list: ["path"],
  exists: ["path"],
  readText: ["path"],
  readBytes: ["path"],
  writeText: ["path", "text"],
  writeBytes: ["path", "text"],
  append: ["path", "text"],
  move: ["path", "to"],
  moveIfAbsent: ["path", "to"],
  remove: ["path"],
  capacity: ["path"],
};

type Entry =
  | { kind: "directory" }
  | { kind: "text"; data: Uint8Array; chunks: Uint8Array[] }
  | { kind: "binary"; data: Uint8Array };

class StoreError {
  constructor(readonly kind: "invalid" | "storage") {}
}
const invalid = (): never => {
  throw new StoreError("invalid");
};
const storage = (): never => {
  throw new StoreError("storage");
};

const SEGMENT = /^[A-Za-z0-9._-]+$/;
const encoder = new TextEncoder();
const strictDecoder = new TextDecoder("utf-8", { fatal: true });

function checkPath(path: string): void {
  if (path === "") return;
  if (encoder.encode(path).length > STORE_LIMITS.pathBytes) invalid();
  for (const segment of path.split("/")) {
    if (segment.length < 1 || segment.length > STORE_LIMITS.segmentChars) invalid();
    if (!SEGMENT.test(segment) || segment === "." || segment === "..") invalid();
  }
}

function splitPath(path: string): { parent: string; name: string } {
  checkPath(path);
  if (path === "") invalid();
  const cut = path.lastIndexOf("/");
  return cut < 0
    ? { parent: "", name: path }
    : { parent: path.slice(0, cut), name: path.slice(cut + 1) };
}

const BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

function encodeBase64(bytes: Uint8Array): string {
  return Buffer.from(bytes).toString("base64");
}

/** Canonical base64 only: padded, "=" only where needed, unused low bits zero. */
function decodeCanonicalBase64(text: string): Uint8Array {
  if (text.length % 4 !== 0) invalid();
  const pad = text.endsWith("==") ? 2 : text.endsWith("=") ? 1 : 0;
  const body = text.slice(0, text.length - pad);
  for (const ch of body) if (!BASE64.includes(ch)) invalid();
  if (pad > 0) {
    const last = BASE64.indexOf(body[body.length - 1]!);
    if ((pad === 2 ? last & 0x0f : last & 0x03) !== 0) invalid();
  }
  return new Uint8Array(Buffer.from(text, "base64"));
}

function compareBytewise(a: string, b: string): number {
  const x = encoder.encode(a);
  const y = encoder.encode(b);
  for (let i = 0; i < Math.min(x.length, y.length); i++) if (x[i] !== y[i]) return x[i]! - y[i]!;
  return x.length - y.length;
}

/** The tree itself; it outlives any bridge, so a test can "restart" the page over the same data. */
export class FakeLocalStore {
  private entries = new Map<string, Entry>([["", { kind: "directory" }]]);
  /** Free bytes the capacity request reports. */
  freeBytes = 1_000_000_000;

  execute(request: unknown): unknown {
    const parsed = parseRequest(request);
    // Each request is one transaction: work on a copy, keep it only on success.
    const before = this.entries;
    this.entries = new Map(before);
    try {
      const value = this.run(parsed.op, parsed.fields);
      return value;
    } catch (e) {
      this.entries = before;
      if (e instanceof StoreError) throw e.kind;
      throw "storage";
    }
  }

  /** An independent copy of the tree, to replay one starting point many times. */
  clone(): FakeLocalStore {
    const copy = new FakeLocalStore();
    copy.entries = new Map(this.entries);
    copy.freeBytes = this.freeBytes;
    return copy;
  }

  /** Paths of every entry, for assertions. */
  paths(): string[] {
    return [...this.entries.keys()].filter((p) => p !== "").sort(compareBytewise);
  }

  /** The whole text of a text file, or undefined. */
  textAt(path: string): string | undefined {
    const e = this.entries.get(path);
    return e?.kind === "text" ? joinText(e) : undefined;
  }

  /** Raw bytes as a text file, as a hand edit or another tool could leave them (not UTF-8, say). */
  putTextBytes(path: string, bytes: Uint8Array): void {
    splitPath(path);
    this.entries.set(path, { kind: "text", data: Uint8Array.from(bytes), chunks: [] });
  }

  private kindOf(path: string): Entry | undefined {
    checkPath(path);
    return this.entries.get(path);
  }

  private requireDirectory(path: string): void {
    if (this.kindOf(path)?.kind !== "directory") storage();
  }

  private writeFile(path: string, entry: Entry & { data: Uint8Array }): void {
    const { parent } = splitPath(path);
    if (entry.data.length > STORE_LIMITS.fileBytes) invalid();
    if (this.kindOf(path)?.kind === "directory") invalid();
    if (this.kindOf(parent)?.kind !== "directory") storage();
    this.entries.set(path, entry);
  }

  private moveFile(from: string, to: string, replace: boolean): boolean {
    checkPath(to);
    if (to === "") invalid();
    const target = splitPath(to);
    checkPath(from);
    if (from === "") invalid();
    if (splitPath(from).parent !== target.parent || from === to) invalid();
    const source = this.kindOf(from);
    const existing = this.kindOf(to);
    if (source?.kind === "directory") invalid();
    if (existing) {
      if (existing.kind === "directory") invalid();
      if (!replace) return false;
    }
    if (!source) {
      if (!replace) return false;
      storage();
    }
    this.entries.delete(to);
    this.entries.delete(from);
    this.entries.set(to, source!);
    return true;
  }

  private run(op: StoreOp, f: Record<string, string>): unknown {
    const path = f.path!;
    switch (op) {
      case "directory": {
        checkPath(path);
        if (path === "") return null;
        const segments = path.split("/");
        for (let i = 1; i <= segments.length; i++) {
          const prefix = segments.slice(0, i).join("/");
          if (!this.entries.has(prefix)) this.entries.set(prefix, { kind: "directory" });
          if (this.entries.get(prefix)!.kind !== "directory") storage();
        }
        return null;
      }
      case "list": {
        this.requireDirectory(path);
        const names: string[] = [];
        for (const key of this.entries.keys()) {
          if (key === "") continue;
          const cut = key.lastIndexOf("/");
          const parent = cut < 0 ? "" : key.slice(0, cut);
          if (parent === path) names.push(cut < 0 ? key : key.slice(cut + 1));
        }
        return names.sort(compareBytewise);
      }
      case "exists":
        return this.kindOf(path) !== undefined;
      case "readText": {
        const e = this.kindOf(path);
        if (e?.kind !== "text") return storage();
        try {
          return strictDecoder.decode(concat([e.data, ...e.chunks]));
        } catch {
          return storage();
        }
      }
      case "readBytes": {
        const e = this.kindOf(path);
        if (e?.kind !== "binary") return storage();
        return encodeBase64(e.data);
      }
      case "writeText":
        this.writeFile(path, { kind: "text", data: encoder.encode(f.text!), chunks: [] });
        return null;
      case "writeBytes": {
        if (f.text!.length > STORE_LIMITS.base64Chars) invalid();
        const data = decodeCanonicalBase64(f.text!);
        this.writeFile(path, { kind: "binary", data });
        return null;
      }
      case "append": {
        const piece = encoder.encode(f.text!);
        if (piece.length > STORE_LIMITS.appendBytes) invalid();
        if (!this.kindOf(path))
          this.writeFile(path, { kind: "text", data: new Uint8Array(), chunks: [] });
        const e = this.entries.get(path)!;
        if (e.kind !== "text") storage();
        const t = e as Entry & { kind: "text" };
        this.entries.set(path, { kind: "text", data: t.data, chunks: [...t.chunks, piece] });
        return null;
      }
      case "move":
        this.moveFile(path, f.to!, true);
        return null;
      case "moveIfAbsent":
        return this.moveFile(path, f.to!, false);
      case "remove": {
        splitPath(path);
        for (const key of [...this.entries.keys()]) {
          if (key === path || key.startsWith(path + "/")) this.entries.delete(key);
        }
        return null;
      }
      case "capacity":
        if (path !== "") invalid();
        return Math.min(this.freeBytes, STORE_LIMITS.maxCapacity);
    }
  }
}

function joinText(e: Entry & { kind: "text" }): string {
  return new TextDecoder().decode(concat([e.data, ...e.chunks]));
}

function concat(parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** The dispatcher refuses a request that does not parse before the store is touched. */
function refuse(reason: string): never {
  throw new Error(`invalid args \`request\` for command \`local_store\`: ${reason}`);
}

function parseRequest(request: unknown): { op: StoreOp; fields: Record<string, string> } {
  if (typeof request !== "object" || request === null || Array.isArray(request)) {
    refuse("expected an object");
  }
  const record = request as Record<string, unknown>;
  const op = record.op;
  if (typeof op !== "string" || !(STORE_OPS as readonly string[]).includes(op)) {
    refuse(`unknown variant \`${String(op)}\``);
  }
  const fields = FIELDS[op as StoreOp];
  const out: Record<string, string> = {};
  for (const key of Object.keys(record)) {
    if (key !== "op" && !fields.includes(key)) refuse(`unknown field \`${key}\``);
  }
  for (const key of fields) {
    const value = record[key];
    if (value === undefined) refuse(`missing field \`${key}\``);
    if (typeof value !== "string") refuse(`invalid type for \`${key}\`, expected a string`);
    out[key] = value;
  }
  return { op: op as StoreOp, fields: out };
}

/** Fault plan over one bridge: fail the Nth request of an op, or crash from the Nth request on. */
export interface FaultPlan {
  /**
   * Fail the nth (1-based) request of this op with the given kind. It does not run, unless
   * `afterRun`: then it takes effect and only its answer is lost.
   */
  failNth(
    op: StoreOp,
    n: number,
    kind?: "invalid" | "storage",
    options?: { afterRun?: boolean },
  ): void;
  /**
   * From the nth (1-based) request of any op on, every request fails. With `afterRun` the nth
   * request still takes effect but its answer is lost, as when the page dies mid-call.
   */
  crashAt(n: number, options?: { afterRun?: boolean }): void;
  /**
   * Fail every request `match` picks out, without running it, until the returned function is
   * called: a file or directory that keeps failing rather than one unlucky request.
   */
  failWhere(
    match: (request: { op: string; path: string }) => boolean,
    kind?: "invalid" | "storage",
  ): () => void;
  /** Requests seen so far, in order. */
  readonly calls: { op: string; path: string }[];
  readonly crashed: boolean;
}

export interface FakeHost extends HostBridge {
  readonly store: FakeLocalStore;
  readonly faults: FaultPlan;
}

/**
 * The fault plan around one way of running `local_store` requests: the fake tree, or a real host
 * behind another bridge (so the same cuts can be made on the real store).
 */
function plannedFaults(run: (request: unknown) => Promise<unknown>): {
  faults: FaultPlan;
  invoke: (command: string, args?: CommandArgs) => Promise<unknown>;
} {
  const failures = new Map<
    StoreOp,
    { n: number; kind: "invalid" | "storage"; afterRun: boolean }[]
  >();
  const seenPerOp = new Map<string, number>();
  const calls: { op: string; path: string }[] = [];
  let crashFrom = Infinity;
  let crashAfterRun = false;
  let crashed = false;
  const standing = new Set<{
    match: (request: { op: string; path: string }) => boolean;
    kind: "invalid" | "storage";
  }>();

  const faults: FaultPlan = {
    failNth(op, n, kind = "storage", options = {}) {
      const afterRun = options.afterRun ?? false;
      failures.set(op, [...(failures.get(op) ?? []), { n, kind, afterRun }]);
    },
    crashAt(n, options = {}) {
      crashFrom = n;
      crashAfterRun = options.afterRun ?? false;
    },
    failWhere(match, kind = "storage") {
      const entry = { match, kind };
      standing.add(entry);
      return () => void standing.delete(entry);
    },
    calls,
    get crashed() {
      return crashed;
    },
  };

  async function invoke(command: string, args: CommandArgs = {}): Promise<unknown> {
    if (command !== "local_store") throw new Error(`Command ${command} not found`);
    const request = args.request as { op?: unknown; path?: unknown } | undefined;
    const op = String(request?.op);
    calls.push({ op, path: String(request?.path) });
    const index = calls.length;
    const nthOfOp = (seenPerOp.get(op) ?? 0) + 1;
    seenPerOp.set(op, nthOfOp);
    if (index > crashFrom || (index === crashFrom && !crashAfterRun)) {
      crashed = true;
      throw "storage";
    }
    for (const { match, kind } of standing)
      if (match({ op, path: String(request?.path) })) throw kind;
    const planned = failures.get(op as StoreOp)?.find((f) => f.n === nthOfOp);
    if (planned && !planned.afterRun) throw planned.kind;
    const value = await run(args.request);
    if (planned) throw planned.kind;
    if (index === crashFrom) {
      crashed = true;
      throw "storage";
    }
    return value;
  }
  return { faults, invoke };
}

/** A `HostBridge` whose only command is `local_store`, over the given tree. */
export function createFakeHost(store = new FakeLocalStore()): FakeHost {
  const { faults, invoke } = plannedFaults(async (request) => store.execute(request));
  return {
    store,
    faults,
    invoke,
    createChannel<T>(): Channel<T> {
      throw new Error("the fake host has no channels");
    },
  };
}

/** Another host's `local_store` behind the same fault plan. */
export function withFaultPlan(inner: HostBridge): HostBridge & { readonly faults: FaultPlan } {
  const { faults, invoke } = plannedFaults((request) => inner.invoke("local_store", { request }));
  return { faults, invoke, createChannel: (...args) => inner.createChannel(...args) };
}
