// Checks every name of a parsed request against the schema before any SQL exists: the table, each
// selected, filtered and ordered column, each embed's relationship and each written key. A name
// outside the schema answers the REST server's own error.
import { hasColumn, type SchemaInfo } from "../db/schema-info";
import { REST_SCHEMA } from "../../../app/backend/service";
import { filterColumns, type Parsed, type RestQuery, type SelectItem } from "./query";
import { restError } from "./rest-error";
import type { CheckedQuery, EmbedPlan } from "./sql";

export function unknownTable(table: string): Parsed<never> {
  return {
    ok: false,
    error: restError(
      404,
      "PGRST205",
      `Could not find the table '${REST_SCHEMA}.${table}' in the schema cache`,
    ),
  };
}

function unknownColumn(table: string, column: string): Parsed<never> {
  return { ok: false, error: restError(400, "42703", `column ${table}.${column} does not exist`) };
}

function columnsOf(
  schema: SchemaInfo,
  table: string,
  items: readonly SelectItem[],
): Parsed<string[]> {
  const columns: string[] = [];
  for (const item of items) {
    if (item.kind === "star") columns.push(...(schema.tables.get(table) ?? []));
    else if (item.kind === "column") {
      if (!hasColumn(schema, table, item.name)) return unknownColumn(table, item.name);
      columns.push(item.name);
    }
  }
  return { ok: true, value: columns };
}

export function checkQuery(
  schema: SchemaInfo,
  table: string,
  query: RestQuery,
): Parsed<CheckedQuery> {
  if (!schema.tables.has(table)) return unknownTable(table);
  const columns = columnsOf(schema, table, query.select);
  if (!columns.ok) return columns;
  const embeds: EmbedPlan[] = [];
  for (const item of query.select) {
    if (item.kind !== "embed") continue;
    const keys = schema.foreignKeys.filter((key) => key.from === table && key.to === item.table);
    const key = keys[0];
    if (keys.length !== 1 || key === undefined) {
      return {
        ok: false,
        error: restError(
          400,
          "PGRST200",
          `Could not find a relationship between '${table}' and '${item.table}' in the schema cache`,
        ),
      };
    }
    if (item.items.some((inner) => inner.kind === "embed")) return unknownTable(item.table);
    const embedColumns = columnsOf(schema, item.table, item.items);
    if (!embedColumns.ok) return embedColumns;
    embeds.push({
      table: item.table,
      alias: `e${embeds.length + 1}`,
      inner: item.inner,
      key,
      columns: embedColumns.value,
    });
  }
  for (const column of [
    ...filterColumns(query.filters),
    ...query.order.map((term) => term.column),
  ]) {
    if (!hasColumn(schema, table, column)) return unknownColumn(table, column);
  }
  return { ok: true, value: { table, columns: columns.value, embeds, query } };
}

/** Keys of a written body: every key a column, every row with the same keys. */
export function checkBodyKeys(
  schema: SchemaInfo,
  table: string,
  rows: readonly object[],
): Parsed<string[]> {
  const first = rows[0];
  const keys = first === undefined ? [] : Object.keys(first);
  for (const key of keys) {
    if (!hasColumn(schema, table, key)) {
      return {
        ok: false,
        error: restError(
          400,
          "PGRST204",
          `Could not find the '${key}' column of '${table}' in the schema cache`,
        ),
      };
    }
  }
  const same = (row: object): boolean => {
    const rowKeys = Object.keys(row);
    return rowKeys.length === keys.length && rowKeys.every((key) => keys.includes(key));
  };
  if (!rows.every(same)) {
    return { ok: false, error: restError(400, "PGRST102", "All object keys must match") };
  }
  return { ok: true, value: keys };
}
