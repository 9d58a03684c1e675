// Turns a checked REST request into one parameterized statement answering a text column `body`
// (the JSON array of rows, built by Postgres itself as the real REST server does). Identifiers
// come only from the schema (checked before this runs); every value is a parameter.
import type { Statement } from "../db/database";
import type { ForeignKey, SchemaInfo } from "../db/schema-info";
import { REST_SCHEMA } from "../../../app/backend/service";
import type { ComparisonOp, Filter, OrderTerm, RestQuery, SelectItem } from "./query";

const OPERATORS: Readonly<Record<ComparisonOp, string>> = {
  eq: "=",
  neq: "<>",
  gt: ">",
  gte: ">=",
  lt: "<",
  lte: "<=",
};

export interface EmbedPlan {
  readonly table: string;
  readonly alias: string;
  readonly inner: boolean;
  readonly key: ForeignKey;
  readonly columns: readonly string[];
}

/** A query whose names have all been found in the schema. */
export interface CheckedQuery {
  readonly table: string;
  readonly columns: readonly string[];
  readonly embeds: readonly EmbedPlan[];
  readonly query: RestQuery;
}

export function ident(name: string): string {
  if (!/^[a-z_][a-z0-9_]*$/.test(name)) throw new Error("unchecked identifier");
  return `"${name}"`;
}

export function qualified(table: string): string {
  return `${ident(REST_SCHEMA)}.${ident(table)}`;
}

class Params {
  readonly values: unknown[] = [];
  add(value: unknown): string {
    this.values.push(value);
    return `$${this.values.length}`;
  }
}

function filterSql(filter: Filter, params: Params): string {
  switch (filter.kind) {
    case "compare":
      return `t.${ident(filter.column)} ${OPERATORS[filter.op]} ${params.add(filter.value)}`;
    case "is":
      return `t.${ident(filter.column)} is ${filter.value}`;
    case "group": {
      const joined = filter.items.map((item) => filterSql(item, params)).join(` ${filter.join} `);
      return `(${joined})`;
    }
  }
}

function whereSql(filters: readonly Filter[], params: Params): string {
  if (filters.length === 0) return "";
  return ` where ${filters.map((filter) => filterSql(filter, params)).join(" and ")}`;
}

function orderSql(order: readonly OrderTerm[]): string {
  if (order.length === 0) return "";
  const terms = order.map((term) => {
    const nulls = term.nulls === null ? "" : ` nulls ${term.nulls}`;
    return `t.${ident(term.column)} ${term.descending ? "desc" : "asc"}${nulls}`;
  });
  return ` order by ${terms.join(", ")}`;
}

function embedJoin(embed: EmbedPlan): string {
  const on = embed.key.pairs.map(([from, to]) => `${embed.alias}.${ident(to)} = t.${ident(from)}`);
  return ` ${embed.inner ? "join" : "left join"} ${qualified(embed.table)} ${embed.alias} on ${on.join(" and ")}`;
}

function selectList(checked: CheckedQuery): string {
  const parts = checked.columns.map((column) => `t.${ident(column)}`);
  for (const embed of checked.embeds) {
    const inner = embed.columns.map((column) => `${embed.alias}.${ident(column)}`).join(", ");
    const present = `${embed.alias}.${ident(embed.key.pairs[0]?.[1] ?? "id")}`;
    parts.push(
      `case when ${present} is null then null else (select to_json(_e) from (select ${inner}) _e) end as ${ident(embed.table)}`,
    );
  }
  return parts.join(", ");
}

/** Rows of `source` (a table or a CTE, aliased t) as one JSON array text. */
function rowsAsBody(checked: CheckedQuery, source: string, tail: string): string {
  const joins = checked.embeds.map(embedJoin).join("");
  return `select coalesce(json_agg(_r), '[]'::json)::text as body from (select ${selectList(checked)} from ${source} t${joins}${tail}) _r`;
}

export function readStatement(checked: CheckedQuery): Statement {
  const params = new Params();
  const { query } = checked;
  let tail = whereSql(query.filters, params) + orderSql(query.order);
  if (query.limit !== null) tail += ` limit ${params.add(query.limit)}`;
  if (query.offset !== null) tail += ` offset ${params.add(query.offset)}`;
  return { text: rowsAsBody(checked, qualified(checked.table), tail), params: params.values };
}

/** Writes answer the written rows when `representation`, else nothing. */
function writeStatement(
  checked: CheckedQuery,
  write: string,
  params: Params,
  representation: boolean,
): Statement {
  if (!representation) return { text: write, params: params.values };
  return {
    text: `with _w as (${write} returning t.*) ${rowsAsBody(checked, "_w", "")}`,
    params: params.values,
  };
}

export function insertStatement(
  checked: CheckedQuery,
  bodyColumns: readonly string[],
  rows: readonly object[],
  representation: boolean,
): Statement {
  const params = new Params();
  const columns = bodyColumns.map(ident).join(", ");
  const source = `json_populate_recordset(null::${qualified(checked.table)}, ${params.add(JSON.stringify(rows))}::json)`;
  const write =
    bodyColumns.length === 0
      ? `insert into ${qualified(checked.table)} as t default values`
      : `insert into ${qualified(checked.table)} as t (${columns}) select ${columns} from ${source}`;
  return writeStatement(checked, write, params, representation);
}

export function updateStatement(
  checked: CheckedQuery,
  bodyColumns: readonly string[],
  row: object,
  representation: boolean,
): Statement {
  const params = new Params();
  const source = `json_populate_record(null::${qualified(checked.table)}, ${params.add(JSON.stringify(row))}::json)`;
  const sets = bodyColumns.map((column) => `${ident(column)} = _b.${ident(column)}`).join(", ");
  const write = `update ${qualified(checked.table)} as t set ${sets} from ${source} as _b${whereSql(checked.query.filters, params)}`;
  return writeStatement(checked, write, params, representation);
}

export function deleteStatement(checked: CheckedQuery, representation: boolean): Statement {
  const params = new Params();
  const write = `delete from ${qualified(checked.table)} as t${whereSql(checked.query.filters, params)}`;
  return writeStatement(checked, write, params, representation);
}

export type { SchemaInfo, SelectItem };
