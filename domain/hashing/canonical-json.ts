// Canonical JSON: no white space, object members sorted by key (UTF-16 code units), standard JSON
// strings and numbers. Values outside the JSON model throw type errors naming where they were.
import { indexPath, keyPath } from "../validation/parsers";

function isPlainObject(value: object): boolean {
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

/** Throws the error for the first value outside the model, walking members in their own order. */
function checkConvertible(value: unknown, path: string): void {
  switch (typeof value) {
    case "string":
    case "boolean":
      return;
    case "number":
      if (!Number.isFinite(value)) {
        throw new TypeError("Unsupported non-finite number at " + path + ".");
      }
      return;
    case "object": {
      if (value === null) return;
      if (Array.isArray(value)) {
        for (let i = 0; i < value.length; i++) checkConvertible(value[i], indexPath(path, i));
        return;
      }
      if (!isPlainObject(value)) {
        throw new TypeError("Unsupported non-plain object at " + path + ".");
      }
      if (Object.getOwnPropertySymbols(value).length > 0) {
        throw new TypeError("Unsupported symbol key at " + path + ".");
      }
      const record = value as Record<string, unknown>;
      for (const key of Object.keys(record)) checkConvertible(record[key], keyPath(path, key));
      return;
    }
    default:
      throw new TypeError("Unsupported " + typeof value + " at " + path + ".");
  }
}

/** Marks a value the fast writer cannot write; the checking walk then names the exact fault. */
const UNSUPPORTED = Symbol("unsupported");
type Written = string | typeof UNSUPPORTED;

function write(value: unknown): Written {
  switch (typeof value) {
    case "string":
      return JSON.stringify(value);
    case "boolean":
      return value ? "true" : "false";
    case "number":
      return Number.isFinite(value) ? JSON.stringify(value) : UNSUPPORTED;
    case "object": {
      if (value === null) return "null";
      if (Array.isArray(value)) {
        let out = "[";
        for (let i = 0; i < value.length; i++) {
          const element = write(value[i]);
          if (element === UNSUPPORTED) return UNSUPPORTED;
          out += i > 0 ? "," + element : element;
        }
        return out + "]";
      }
      if (!isPlainObject(value) || Object.getOwnPropertySymbols(value).length > 0) {
        return UNSUPPORTED;
      }
      const record = value as Record<string, unknown>;
      const keys = Object.keys(record).sort();
      let out = "{";
      for (let i = 0; i < keys.length; i++) {
        const key = keys[i]!;
        const member = write(record[key]);
        if (member === UNSUPPORTED) return UNSUPPORTED;
        out += (i > 0 ? "," : "") + JSON.stringify(key) + ":" + member;
      }
      return out + "}";
    }
    default:
      return UNSUPPORTED;
  }
}

/**
 * Whether the platform writer already gives the canonical text: every value inside the model,
 * every object's keys in ascending order and nothing with its own JSON conversion.
 */
function writesCanonically(value: unknown): boolean {
  switch (typeof value) {
    case "string":
    case "boolean":
      return true;
    case "number":
      return Number.isFinite(value);
    case "object": {
      if (value === null) return true;
      if (typeof (value as { toJSON?: unknown }).toJSON === "function") return false;
      if (Array.isArray(value)) {
        for (let i = 0; i < value.length; i++) if (!writesCanonically(value[i])) return false;
        return true;
      }
      if (!isPlainObject(value) || Object.getOwnPropertySymbols(value).length > 0) return false;
      const record = value as Record<string, unknown>;
      const keys = Object.keys(record);
      for (let i = 0; i < keys.length; i++) {
        const key = keys[i]!;
        if (i > 0 && !(keys[i - 1]! < key)) return false;
        if (!writesCanonically(record[key])) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

export function canonicalize(value: unknown): string {
  if (writesCanonically(value)) return JSON.stringify(value);
  const text = write(value);
  if (text === UNSUPPORTED) {
    checkConvertible(value, "$");
    // The checking walk throws for every value the writer refuses; reaching here is a defect.
    throw new TypeError("Unsupported value at $.");
  }
  return text;
}

export function canonicalSha256(value: unknown, sha256Text: (text: string) => string): string {
  return sha256Text(canonicalize(value));
}
