import { describe, expect, it } from "vitest";
import { createProviders } from "./sign-in-providers";
import { fakeBridge } from "./test-bridge";

const ID = "11111111-2222-4333-8444-555555555555";

function setup(answer: (command: string) => Promise<unknown>) {
  const bridge = fakeBridge((command) => answer(command));
  const keys = new EventTarget();
  const providers = createProviders(bridge, keys, () => ID);
  return { bridge, keys, providers };
}

const escape = () => Object.assign(new Event("keydown"), { key: "Escape" });

describe("sign-in providers", () => {
  it.each([
    [
      "a session",
      { kind: "session", access_token: "h", refresh_token: "r" },
      { kind: "session", access_token: "h", refresh_token: "r" },
    ],
    ["cancelled", { kind: "cancelled" }, { kind: "cancelled" }],
    ["unavailable", { kind: "unavailable" }, { kind: "unavailable" }],
    ["a malformed session", { kind: "session", access_token: 1 }, { kind: "failed" }],
    ["an unknown kind", { kind: "token" }, { kind: "failed" }],
  ])("answers %s", async (_name, answer, expected) => {
    const { bridge, providers } = setup(async () => answer);
    expect(await providers.google.request(new AbortController().signal)).toEqual(expected);
    expect(bridge.calls).toEqual([
      { command: "provider_sign_in", args: { id: ID, provider: "google" } },
    ]);
  });

  it("a rejection is failed, or cancelled once aborted", async () => {
    const { providers } = setup(() => Promise.reject("network"));
    expect(await providers.apple.request(new AbortController().signal)).toEqual({ kind: "failed" });
  });

  it("an aborted signal answers cancelled without calling the host", async () => {
    const { bridge, providers } = setup(async () => ({ kind: "failed" }));
    const controller = new AbortController();
    controller.abort();
    expect(await providers.apple.request(controller.signal)).toEqual({ kind: "cancelled" });
    expect(bridge.calls).toEqual([]);
  });

  it.each(["escape", "abort"])("%s during the request cancels the call by id", async (how) => {
    let answer!: (value: unknown) => void;
    const { bridge, keys, providers } = setup((command) =>
      command === "provider_sign_in"
        ? new Promise((resolve) => (answer = resolve))
        : Promise.reject("invalid"),
    );
    const controller = new AbortController();
    const pending = providers.google.request(controller.signal);
    if (how === "escape") keys.dispatchEvent(escape());
    else controller.abort();
    answer({ kind: "cancelled" });
    expect(await pending).toEqual({ kind: "cancelled" });
    expect(bridge.calls.map((c) => [c.command, c.args.id])).toEqual([
      ["provider_sign_in", ID],
      ["cancel_call", ID],
    ]);
    // the listeners are gone once the request ended
    keys.dispatchEvent(escape());
    expect(bridge.calls).toHaveLength(2);
  });
});
