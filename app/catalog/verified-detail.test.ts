import { describe, expect, it } from "vitest";
import { sessionOf, previewOf, STARTER_ID } from "./test-fixtures";
import { verifiedDetail } from "./verified-detail";

const session = sessionOf(STARTER_ID);
const preview = previewOf(session);
const other = sessionOf("01940000-0000-7000-8000-0000000000ff");

describe("verifiedDetail", () => {
  it("answers the detail of a session that is the preview's version", () => {
    const detail = verifiedDetail(preview, JSON.parse(JSON.stringify(session)));
    expect(detail).toEqual({
      version: { id: STARTER_ID },
      preview: preview.preview,
      zoneFocus: 4,
      content: session.content,
      intervals: session.intervals,
    });
  });

  const cases: [string, unknown, string][] = [
    ["no object", null, "Invalid session"],
    ["a list", [session], "Invalid session"],
    ["no content", { intervals: [] }, "Invalid session"],
    ["intervals not a list", { content: session.content, intervals: {} }, "Invalid session"],
    [
      "content that does not parse",
      { content: { segments: [] }, intervals: [] },
      "Session integrity mismatch",
    ],
    ["another version's content", other, "Session integrity mismatch"],
    [
      "an altered target under the same hash",
      {
        ...session,
        content: {
          ...session.content,
          segments: session.content.segments.map((s, i) =>
            i === 1 ? { ...s, endFtpPercent: 96 } : s,
          ),
        },
      },
      "Session integrity mismatch",
    ],
    [
      "a recomputed hash the preview does not carry",
      { ...session, content: sessionOf(STARTER_ID, [[600, 50, 50]]).content },
      "Session integrity mismatch",
    ],
    [
      "an altered interval list",
      { ...session, intervals: session.intervals.slice(1) },
      "Session integrity mismatch",
    ],
  ];
  it.each(cases)("refuses %s", (_, value, message) => {
    expect(() => verifiedDetail(preview, value)).toThrow(new Error(message));
  });
});
