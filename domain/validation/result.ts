// The validation result every parser of the web tier answers instead of throwing.

export interface Issue {
  readonly path: string;
  readonly code: string;
  readonly message: string;
}

export interface Ok<T> {
  readonly ok: true;
  readonly value: T;
}

export interface Err {
  readonly ok: false;
  readonly issues: readonly Issue[];
}

export type ValidationResult<T> = Ok<T> | Err;

export function ok<T>(value: T): Ok<T> {
  return { ok: true, value };
}

export function err(issues: readonly Issue[]): Err {
  return { ok: false, issues };
}

export function issue(path: string, code: string, message: string): Issue {
  return { path, code, message };
}

/** All values in order when every result succeeded, else every issue of every failure in order. */
export function collect<T>(results: readonly ValidationResult<T>[]): ValidationResult<T[]> {
  const values: T[] = [];
  const issues: Issue[] = [];
  for (const result of results) {
    if (result.ok) values.push(result.value);
    else issues.push(...result.issues);
  }
  return issues.length > 0 ? err(issues) : ok(values);
}

export function assertNever(value: never): never {
  throw new TypeError("Unexpected value: " + JSON.stringify(value));
}
