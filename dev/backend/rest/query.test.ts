import { describe, expect, it } from "vitest";
import { parseRestQuery, type RestQuery } from "./query";

function parse(query: string) {
  return parseRestQuery(new URLSearchParams(query));
}

describe("the REST query subset", () => {
  const accepted: [string, Partial<RestQuery>][] = [
    [
      "select=*&id=eq.X&limit=1",
      {
        select: [{ kind: "star" }],
        filters: [{ kind: "compare", column: "id", op: "eq", value: "X" }],
        limit: 1,
      },
    ],
    [
      "select=id,ftp_records!inner(watts,rider_id)&order=started_at.desc,id.desc",
      {
        select: [
          { kind: "column", name: "id" },
          {
            kind: "embed",
            table: "ftp_records",
            inner: true,
            items: [
              { kind: "column", name: "watts" },
              { kind: "column", name: "rider_id" },
            ],
          },
        ],
        order: [
          { column: "started_at", descending: true, nulls: null },
          { column: "id", descending: true, nulls: null },
        ],
      },
    ],
    [
      "or=(started_at.lt.2026-05-02T07:00:00%2B00:00,and(started_at.eq.T,id.lt.U))",
      {
        filters: [
          {
            kind: "group",
            join: "or",
            items: [
              {
                kind: "compare",
                column: "started_at",
                op: "lt",
                value: "2026-05-02T07:00:00+00:00",
              },
              {
                kind: "group",
                join: "and",
                items: [
                  { kind: "compare", column: "started_at", op: "eq", value: "T" },
                  { kind: "compare", column: "id", op: "lt", value: "U" },
                ],
              },
            ],
          },
        ],
      },
    ],
    [
      'or=(name.eq."a,b(c)",hidden_at.is.null)',
      {
        filters: [
          {
            kind: "group",
            join: "or",
            items: [
              { kind: "compare", column: "name", op: "eq", value: "a,b(c)" },
              { kind: "is", column: "hidden_at", value: "null" },
            ],
          },
        ],
      },
    ],
    [
      "id=gt.L&order=id.asc.nullslast&offset=500",
      {
        filters: [{ kind: "compare", column: "id", op: "gt", value: "L" }],
        order: [{ column: "id", descending: false, nulls: "last" }],
        offset: 500,
      },
    ],
    ["", { select: [{ kind: "star" }], filters: [], order: [], limit: null, offset: null }],
  ];
  it.each(accepted)("parses %s", (query, expected) => {
    const parsed = parse(query);
    expect(parsed.ok).toBe(true);
    if (parsed.ok) expect(parsed.value).toMatchObject(expected);
  });

  it.each([
    ["an operator outside the subset", "id=like.a*"],
    ["a filter without an operator", "id=5"],
    ["a quoted name", 'select="id"'],
    ["a name with SQL in it", "select=id;drop"],
    ["an embed inside an embed", "select=a(b(c))"],
    ["an unbalanced group", "or=(a.eq.1"],
    ["a group without parentheses", "or=a.eq.1"],
    ["an empty group item", "or=(a.eq.1,)"],
    ["a negative limit", "limit=-1"],
    ["a fractional limit", "limit=1.5"],
    ["a bad order modifier", "order=id.sideways"],
    ["a bad is value", "hidden_at=is.maybe"],
    ["an unquoted ending quote", 'name=eq."abc'],
    ["groups nested too deep", `or=(${"and(".repeat(9)}a.eq.1${")".repeat(9)})`],
    ["a reserved key the subset does not use", "on_conflict=id"],
  ])("refuses %s with PGRST100", (_name, query) => {
    const parsed = parse(query);
    expect(parsed.ok).toBe(false);
    if (!parsed.ok) expect(parsed.error).toMatchObject({ status: 400, code: "PGRST100" });
  });
});
