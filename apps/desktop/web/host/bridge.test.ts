import { afterEach, describe, expect, it, vi } from "vitest";
import { ChannelRegistry } from "./bridge";

afterEach(() => {
  vi.restoreAllMocks();
});

describe("the channel registry", () => {
  it("reports a gap in a channel's messages to its logger and still delivers", () => {
    const lines: string[] = [];
    const registry = new ChannelRegistry((line) => lines.push(line));
    const channel = registry.create<number>();
    const seen: number[] = [];
    channel.onmessage = (n) => seen.push(n);
    registry.deliver(channel.id, 0, 10);
    registry.deliver(channel.id, 2, 12);
    registry.deliver(channel.id, 3, 13);
    expect(seen).toEqual([10, 12, 13]);
    expect(lines).toEqual([`channel ${channel.id}: message 2 arrived, 1 expected`]);
  });

  it("prints nothing of a gap in the desktop build", () => {
    const printed = (["log", "error", "warn", "info", "debug"] as const).map((level) =>
      vi.spyOn(console, level).mockImplementation(() => {}),
    );
    const registry = new ChannelRegistry();
    const channel = registry.create<number>();
    registry.deliver(channel.id, 5, 1);
    for (const spy of printed) expect(spy).not.toHaveBeenCalled();
  });

  it("drops every message of a closed channel, and leaves the others alone", () => {
    const registry = new ChannelRegistry(() => {});
    const closed = registry.create<number>();
    const open = registry.create<number>();
    const seen: string[] = [];
    closed.onmessage = (n) => seen.push(`closed ${n}`);
    open.onmessage = (n) => seen.push(`open ${n}`);
    closed.close();
    registry.deliver(closed.id, 0, 1);
    registry.deliver(open.id, 0, 2);
    expect(seen).toEqual(["open 2"]);
  });
});
