// The result convention every codec shares: decoders never throw, they answer a result that
// stops at the first issue.

export type IssueCode = "truncated" | "format" | "reserved" | "range" | "state";

export interface Issue {
  readonly path: string;
  readonly code: IssueCode;
  readonly message: string;
}

export type Result<T> =
  | { readonly ok: true; readonly value: T }
  | { readonly ok: false; readonly issues: readonly Issue[] };

export function ok<T>(value: T): Result<T> {
  return { ok: true, value };
}

export function err<T = never>(issues: readonly Issue[]): Result<T> {
  return { ok: false, issues };
}

export function issue(path: string, code: IssueCode, message: string): Issue {
  return { path, code, message };
}

/** A one-issue failure, the common case. */
export function fail<T = never>(path: string, code: IssueCode, message: string): Result<T> {
  return err([issue(path, code, message)]);
}

export function trailingBytes<T = never>(count: number): Result<T> {
  return fail("$", "format", `expected payload to end, found ${count} trailing byte(s)`);
}
