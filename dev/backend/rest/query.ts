// The REST query subset the app sends, parsed into a plain tree: `select` (columns, "*" and one
// level of embeds, "!inner" allowed), column filters (eq, neq, gt, gte, lt, lte, is), `or=(...)`
// and `and=(...)` groups, `order`, `limit` and `offset`. Names are checked only for their shape
// here; the schema check and the SQL come after.
import { restError, type RestError } from "./rest-error";

export type ComparisonOp = "eq" | "neq" | "gt" | "gte" | "lt" | "lte";

export type Filter =
  | {
      readonly kind: "compare";
      readonly column: string;
      readonly op: ComparisonOp;
      readonly value: string;
    }
  | { readonly kind: "is"; readonly column: string; readonly value: "null" | "true" | "false" }
  | { readonly kind: "group"; readonly join: "and" | "or"; readonly items: readonly Filter[] };

export type SelectItem =
  | { readonly kind: "star" }
  | { readonly kind: "column"; readonly name: string }
  | {
      readonly kind: "embed";
      readonly table: string;
      readonly inner: boolean;
      readonly items: readonly SelectItem[];
    };

export interface OrderTerm {
  readonly column: string;
  readonly descending: boolean;
  readonly nulls: "first" | "last" | null;
}

export interface RestQuery {
  readonly select: readonly SelectItem[];
  readonly filters: readonly Filter[];
  readonly order: readonly OrderTerm[];
  readonly limit: number | null;
  readonly offset: number | null;
}

export type Parsed<T> =
  { readonly ok: true; readonly value: T } | { readonly ok: false; readonly error: RestError };

const NAME = /^[a-z_][a-z0-9_]{0,62}$/;
const COMPARISONS: ReadonlySet<string> = new Set(["eq", "neq", "gt", "gte", "lt", "lte"]);
/** Query keys that are not column filters. */
const RESERVED = new Set([
  "select",
  "order",
  "limit",
  "offset",
  "or",
  "and",
  "columns",
  "on_conflict",
]);
/** Nesting of `and(...)`/`or(...)` and of embeds beyond this is refused. */
const MAX_GROUP_DEPTH = 8;

function parseFailure(what: string, text: string): Parsed<never> {
  return {
    ok: false,
    error: restError(
      400,
      "PGRST100",
      `"failed to parse ${what} (${text})"`,
      `unexpected "${text}"`,
    ),
  };
}

/** Splits at top-level commas, keeping parentheses and double-quoted values together. */
function splitTopLevel(text: string): string[] | null {
  const parts: string[] = [];
  let depth = 0;
  let quoted = false;
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === "\\") i++;
      else if (c === '"') quoted = false;
      continue;
    }
    if (c === '"') quoted = true;
    else if (c === "(") depth++;
    else if (c === ")") {
      depth--;
      if (depth < 0) return null;
    } else if (c === "," && depth === 0) {
      parts.push(text.slice(start, i));
      start = i + 1;
    }
  }
  if (depth !== 0 || quoted) return null;
  parts.push(text.slice(start));
  return parts;
}

function unquote(value: string): string | null {
  if (!value.startsWith('"')) return value;
  if (value.length < 2 || !value.endsWith('"')) return null;
  return value.slice(1, -1).replace(/\\(.)/g, "$1");
}

/** "op.value" (after the column) into a filter. */
function parseOperation(column: string, operation: string, text: string): Parsed<Filter> {
  const dot = operation.indexOf(".");
  if (!NAME.test(column) || dot < 0) return parseFailure("filter", text);
  const op = operation.slice(0, dot);
  const value = unquote(operation.slice(dot + 1));
  if (value === null) return parseFailure("filter", text);
  if (op === "is") {
    if (value !== "null" && value !== "true" && value !== "false")
      return parseFailure("filter", text);
    return { ok: true, value: { kind: "is", column, value } };
  }
  if (!COMPARISONS.has(op)) return parseFailure("filter", text);
  return { ok: true, value: { kind: "compare", column, op: op as ComparisonOp, value } };
}

function parseGroup(join: "and" | "or", inner: string, depth: number): Parsed<Filter> {
  if (depth > MAX_GROUP_DEPTH) return parseFailure("logic tree", inner);
  const parts = splitTopLevel(inner);
  if (parts === null || parts.some((part) => part === "")) return parseFailure("logic tree", inner);
  const items: Filter[] = [];
  for (const part of parts) {
    const nested = /^(and|or)\((.*)\)$/s.exec(part);
    let item: Parsed<Filter>;
    if (nested) item = parseGroup(nested[1] as "and" | "or", nested[2] ?? "", depth + 1);
    else {
      const dot = part.indexOf(".");
      item =
        dot < 0
          ? parseFailure("logic tree", part)
          : parseOperation(part.slice(0, dot), part.slice(dot + 1), part);
    }
    if (!item.ok) return item;
    items.push(item.value);
  }
  return { ok: true, value: { kind: "group", join, items } };
}

function parseSelectItems(text: string, depth: number): Parsed<SelectItem[]> {
  const parts = splitTopLevel(text);
  if (parts === null) return parseFailure("select", text);
  const items: SelectItem[] = [];
  for (const raw of parts) {
    const part = raw.trim();
    if (part === "*") {
      items.push({ kind: "star" });
      continue;
    }
    const embed = /^([a-z_][a-z0-9_]*)(!inner)?\((.*)\)$/s.exec(part);
    if (embed) {
      if (depth > 0) return parseFailure("select", part);
      const inner = parseSelectItems(embed[3] ?? "", depth + 1);
      if (!inner.ok) return inner;
      items.push({
        kind: "embed",
        table: embed[1] ?? "",
        inner: embed[2] !== undefined,
        items: inner.value,
      });
      continue;
    }
    if (!NAME.test(part)) return parseFailure("select", part);
    items.push({ kind: "column", name: part });
  }
  return { ok: true, value: items };
}

function parseOrder(text: string): Parsed<OrderTerm[]> {
  const terms: OrderTerm[] = [];
  for (const part of text.split(",")) {
    const [column = "", ...modifiers] = part.split(".");
    if (!NAME.test(column) || modifiers.length > 2) return parseFailure("order", part);
    let descending = false;
    let nulls: OrderTerm["nulls"] = null;
    for (const modifier of modifiers) {
      if (modifier === "asc" || modifier === "desc") descending = modifier === "desc";
      else if (modifier === "nullsfirst" || modifier === "nullslast")
        nulls = modifier === "nullsfirst" ? "first" : "last";
      else return parseFailure("order", part);
    }
    terms.push({ column, descending, nulls });
  }
  return { ok: true, value: terms };
}

function parseCount(name: string, text: string): Parsed<number> {
  if (!/^[0-9]{1,9}$/.test(text)) return parseFailure(name, text);
  return { ok: true, value: Number(text) };
}

export function parseRestQuery(params: URLSearchParams): Parsed<RestQuery> {
  let select: SelectItem[] = [{ kind: "star" }];
  const filters: Filter[] = [];
  let order: OrderTerm[] = [];
  let limit: number | null = null;
  let offset: number | null = null;
  for (const [key, value] of params) {
    let step: Parsed<unknown> = { ok: true, value: null };
    if (key === "select") {
      const parsed = parseSelectItems(value, 0);
      if (parsed.ok) select = parsed.value;
      step = parsed;
    } else if (key === "order") {
      const parsed = parseOrder(value);
      if (parsed.ok) order = parsed.value;
      step = parsed;
    } else if (key === "limit" || key === "offset") {
      const parsed = parseCount(key, value);
      if (parsed.ok) {
        if (key === "limit") limit = parsed.value;
        else offset = parsed.value;
      }
      step = parsed;
    } else if (key === "or" || key === "and") {
      const group = /^\((.*)\)$/s.exec(value);
      const parsed = group ? parseGroup(key, group[1] ?? "", 1) : parseFailure("logic tree", value);
      if (parsed.ok) filters.push(parsed.value);
      step = parsed;
    } else if (RESERVED.has(key)) {
      step = parseFailure("parameter", key);
    } else {
      const parsed = parseOperation(key, value, `${key}=${value}`);
      if (parsed.ok) filters.push(parsed.value);
      step = parsed;
    }
    if (!step.ok) return step;
  }
  return { ok: true, value: { select, filters, order, limit, offset } };
}

/** Every column a filter names, through its groups. */
export function filterColumns(filters: readonly Filter[]): string[] {
  return filters.flatMap((filter) =>
    filter.kind === "group" ? filterColumns(filter.items) : [filter.column],
  );
}
