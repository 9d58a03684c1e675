// How deeply a value nests arrays and objects, measured with an explicit stack: hostile input
// must not overflow the call stack while it is being measured.

/** Nesting that any record of this system stays far below, and every recursive walk survives. */
export const MAX_JSON_DEPTH = 128;

/** Whether arrays and objects inside the value nest more than `limit` levels deep. */
export function nestsDeeperThan(value: unknown, limit: number): boolean {
  const values: unknown[] = [value];
  const depths: number[] = [0];
  while (values.length > 0) {
    const current = values.pop();
    const depth = depths.pop()!;
    if (typeof current !== "object" || current === null) continue;
    if (depth === limit) return true;
    const children = Array.isArray(current) ? current : Object.values(current);
    for (const child of children) {
      if (typeof child !== "object" || child === null) continue;
      values.push(child);
      depths.push(depth + 1);
    }
  }
  return false;
}
