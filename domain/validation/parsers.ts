// Primitive parsers and combinators. A parser takes a value and the JSON path it was found at and
// answers a validation result; it never throws.
import { err, issue, ok, type Issue, type ValidationResult } from "./result";

export type Parser<T> = (value: unknown, path: string) => ValidationResult<T>;
export type RootParser<T> = (value: unknown) => ValidationResult<T>;

const IDENTIFIER_KEY = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function keyPath(path: string, key: string): string {
  if (IDENTIFIER_KEY.test(key)) return path + "." + key;
  return path + "['" + key.replace(/\\/g, "\\\\").replace(/'/g, "\\'") + "']";
}

export function indexPath(path: string, index: number): string {
  return path + "[" + index + "]";
}

export function atRoot<T>(parser: Parser<T>): RootParser<T> {
  return (value) => parser(value, "$");
}

function refuse(path: string, code: string, message: string): ValidationResult<never> {
  return err([issue(path, code, message)]);
}

export const string: Parser<string> = (value, path) =>
  typeof value === "string" ? ok(value) : refuse(path, "type", "expected a string");

export const nonEmptyString: Parser<string> = (value, path) => {
  if (typeof value !== "string") return refuse(path, "type", "expected a string");
  return value.length > 0 ? ok(value) : refuse(path, "format", "expected a non-empty string");
};

export const boolean: Parser<boolean> = (value, path) =>
  typeof value === "boolean" ? ok(value) : refuse(path, "type", "expected a boolean");

export const number: Parser<number> = (value, path) => {
  if (typeof value !== "number") return refuse(path, "type", "expected a number");
  if (!Number.isFinite(value)) return refuse(path, "non-finite", "expected a finite number");
  return ok(value);
};

export const integer: Parser<number> = (value, path) => {
  const parsed = number(value, path);
  if (!parsed.ok) return parsed;
  return Number.isInteger(parsed.value) ? parsed : refuse(path, "type", "expected an integer");
};

export const positiveInteger: Parser<number> = (value, path) => {
  const parsed = integer(value, path);
  if (!parsed.ok) return parsed;
  return parsed.value > 0 ? parsed : refuse(path, "range", "expected a positive integer");
};

export const nonNegativeInteger: Parser<number> = (value, path) => {
  const parsed = integer(value, path);
  if (!parsed.ok) return parsed;
  return parsed.value >= 0 ? parsed : refuse(path, "range", "expected a non-negative integer");
};

export const nonNegativeNumber: Parser<number> = (value, path) => {
  const parsed = number(value, path);
  if (!parsed.ok) return parsed;
  return parsed.value >= 0 ? parsed : refuse(path, "range", "expected a non-negative number");
};

export interface OptionalField<T> {
  readonly optional: true;
  readonly parser: Parser<T>;
}

export function optionalOf<T>(parser: Parser<T>): OptionalField<T> {
  return Object.freeze({ optional: true, parser });
}

export function literalUnion<const V extends readonly string[]>(
  values: V,
  code: string,
): Parser<V[number]> {
  const allowed = new Set<string>(values);
  const message = "expected one of: " + values.join(", ");
  return (value, path) => {
    if (typeof value !== "string") return refuse(path, "type", "expected a string");
    return allowed.has(value) ? ok(value as V[number]) : refuse(path, code, message);
  };
}

/** A root parser used at a path: the issues it reports from its own "$" move under that path. */
export function reRooted<T>(parse: RootParser<T>): Parser<T> {
  return (value, path) => {
    const parsed = parse(value);
    if (parsed.ok) return parsed;
    return err(
      parsed.issues.map((found) =>
        issue(
          found.path.startsWith("$") ? path + found.path.slice(1) : path,
          found.code,
          found.message,
        ),
      ),
    );
  };
}

export function isUnknownArray(value: unknown): value is readonly unknown[] {
  return Array.isArray(value);
}

export function arrayOf<T>(parser: Parser<T>): Parser<readonly T[]> {
  return (value, path) => {
    if (!isUnknownArray(value)) return refuse(path, "type", "expected an array");
    const values: T[] = [];
    const issues: Issue[] = [];
    for (let index = 0; index < value.length; index++) {
      const parsed = parser(value[index], indexPath(path, index));
      if (parsed.ok) values.push(parsed.value);
      else issues.push(...parsed.issues);
    }
    return issues.length > 0 ? err(issues) : ok(Object.freeze(values));
  };
}

export function nullableOf<T>(parser: Parser<T>): Parser<T | null> {
  return (value, path) => (value === null ? ok(null) : parser(value, path));
}

export function refined<T>(
  parser: Parser<T>,
  check: (value: T, path: string) => readonly Issue[],
): Parser<T> {
  return (value, path) => {
    const parsed = parser(value, path);
    if (!parsed.ok) return parsed;
    const issues = check(parsed.value, path);
    return issues.length > 0 ? err(issues) : parsed;
  };
}

type FieldDefinition = Parser<unknown> | OptionalField<unknown>;
export type ObjectFields = Readonly<Record<string, FieldDefinition>>;

type FieldValue<S> = S extends OptionalField<infer T> ? T : S extends Parser<infer T> ? T : never;
type RequiredKeys<F> = {
  [K in keyof F]: F[K] extends OptionalField<unknown> ? never : K;
}[keyof F];
type OptionalKeys<F> = {
  [K in keyof F]: F[K] extends OptionalField<unknown> ? K : never;
}[keyof F];

export type ObjectValue<F extends ObjectFields> = {
  readonly [K in RequiredKeys<F>]: FieldValue<F[K]>;
} & {
  readonly [K in OptionalKeys<F>]?: FieldValue<F[K]>;
} extends infer O
  ? { [K in keyof O]: O[K] }
  : never;

const hasOwn = (target: object, key: string): boolean =>
  Object.prototype.hasOwnProperty.call(target, key);

/**
 * A strict object: every declared field in declaration order (missing or bad), then every key that
 * is not declared, in the input's order. The value holds only the declared fields present.
 */
export function objectOf<F extends ObjectFields>(fields: F): Parser<ObjectValue<F>> {
  const entries = Object.keys(fields).map((key) => {
    const definition = fields[key] as FieldDefinition;
    return typeof definition === "function"
      ? { key, optional: false, parser: definition }
      : { key, optional: true, parser: definition.parser };
  });
  const declared = new Set(entries.map((entry) => entry.key));
  return (value, path) => {
    if (typeof value !== "object" || value === null || Array.isArray(value)) {
      return refuse(path, "type", "expected an object");
    }
    const input = value as Record<string, unknown>;
    const out: Record<string, unknown> = {};
    const issues: Issue[] = [];
    for (const { key, optional, parser } of entries) {
      if (!hasOwn(input, key)) {
        if (!optional)
          issues.push(issue(keyPath(path, key), "missing", "required value is missing"));
        continue;
      }
      const parsed = parser(input[key], keyPath(path, key));
      if (parsed.ok) {
        // Defined rather than assigned, so no key name can reach a prototype setter.
        Object.defineProperty(out, key, {
          value: parsed.value,
          enumerable: true,
          writable: true,
          configurable: true,
        });
      } else {
        issues.push(...parsed.issues);
      }
    }
    for (const key of Object.keys(input)) {
      if (!declared.has(key))
        issues.push(issue(keyPath(path, key), "unexpected-key", "unexpected key"));
    }
    return issues.length > 0 ? err(issues) : ok(Object.freeze(out) as ObjectValue<F>);
  };
}
