// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  authActions,
  boundAuthSession,
  initAuthStore,
  resetAuthFacadeForTests,
  subscribeAuth,
  useAuth,
} from "./auth-facade";
import { DEFAULT_AUTH_STATE } from "./auth-state";
import { createAuthStore } from "./auth-store";
import { ALICE, PASSWORD, harness } from "./test-auth-fakes";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => resetAuthFacadeForTests());

function Status() {
  return <p>{useAuth().status}</p>;
}

describe("the process-wide account store", () => {
  it("answers the default snapshot and does nothing before installation", async () => {
    expect(DEFAULT_AUTH_STATE).toMatchObject({
      status: "loading",
      canUseGoogle: false,
      canUseApple: false,
    });
    expect(boundAuthSession()).toBeNull();
    await expect(
      authActions.requestEmailCode({ purpose: "recovery", email: "a@b.c" }),
    ).resolves.toBe(false);
    await expect(
      authActions.confirmEmailCode({
        purpose: "signup",
        email: "a@b.c",
        code: "123456",
        password: PASSWORD,
      }),
    ).resolves.toBe(false);
    expect(authActions.passwordChange).toEqual({ kind: "idle" });
  });

  it("calls early listeners once at installation and keeps the first store", async () => {
    const early = vi.fn();
    const removed = vi.fn();
    subscribeAuth(early);
    subscribeAuth(removed)();
    const h = harness();
    const store = createAuthStore(h.deps);
    expect(initAuthStore(store)).toBe(store);
    expect(initAuthStore(createAuthStore(harness().deps))).toBe(store);
    expect(early).toHaveBeenCalledTimes(1);
    expect(removed).not.toHaveBeenCalled();
    await store.start();
    expect(early).toHaveBeenCalledTimes(2);
  });

  it("redraws a screen on every change and forwards actions", async () => {
    const store = initAuthStore(createAuthStore(harness().deps));
    const container = document.createElement("div");
    const root = createRoot(container);
    await act(async () => root.render(<Status />));
    expect(container.textContent).toBe("loading");
    await act(() => store.start());
    expect(container.textContent).toBe("signedOut");
    await act(() => authActions.signIn(ALICE.email, PASSWORD));
    expect(container.textContent).toBe("signedIn");
    await act(async () => root.unmount());
    expect(boundAuthSession()?.accountId).toBe(ALICE.id);
  });
});
