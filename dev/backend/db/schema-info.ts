// The REST schema as the server knows it: tables, their columns in order, and the foreign keys an
// embed may follow. Read from the catalog after the migrations, so a name a request gives is
// checked against this before any SQL is built.

export interface ForeignKey {
  readonly from: string;
  readonly to: string;
  /** Column pairs: [column of `from`, column of `to`]. */
  readonly pairs: readonly (readonly [string, string])[];
}

export interface SchemaInfo {
  readonly tables: ReadonlyMap<string, readonly string[]>;
  readonly foreignKeys: readonly ForeignKey[];
}

export const COLUMNS_QUERY = `
  select table_name, column_name from information_schema.columns
  where table_schema = $1 order by table_name, ordinal_position`;

export const FOREIGN_KEYS_QUERY = `
  select src.relname as from_table, dst.relname as to_table,
         (select json_agg(json_build_array(a.attname, b.attname) order by k.i)
            from unnest(c.conkey, c.confkey) with ordinality as k(src_col, dst_col, i)
            join pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.src_col
            join pg_attribute b on b.attrelid = c.confrelid and b.attnum = k.dst_col)::text as pairs
  from pg_constraint c
  join pg_class src on src.oid = c.conrelid
  join pg_class dst on dst.oid = c.confrelid
  join pg_namespace n on n.oid = src.relnamespace
  join pg_namespace m on m.oid = dst.relnamespace
  where c.contype = 'f' and n.nspname = $1 and m.nspname = $1
  order by c.conname`;

export function buildSchemaInfo(
  columnRows: readonly { table_name: string; column_name: string }[],
  keyRows: readonly { from_table: string; to_table: string; pairs: string }[],
): SchemaInfo {
  const tables = new Map<string, string[]>();
  for (const row of columnRows) {
    const list = tables.get(row.table_name) ?? [];
    list.push(row.column_name);
    tables.set(row.table_name, list);
  }
  const foreignKeys = keyRows.map((row) => ({
    from: row.from_table,
    to: row.to_table,
    pairs: (JSON.parse(row.pairs) as [string, string][]).map(([a, b]) => [a, b] as const),
  }));
  return { tables, foreignKeys };
}

export function hasColumn(schema: SchemaInfo, table: string, column: string): boolean {
  return schema.tables.get(table)?.includes(column) ?? false;
}
