// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import { createFakeHost } from "../../tests/support/fake-local-store";
import { storeDependencies } from "../../tests/support/store-dependencies";
import { initRiderStore, saveProfile } from "./rider-store";
import { useRiderStore, useUnitSystem } from "./use-rider-store";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Probe() {
  const state = useRiderStore();
  const units = useUnitSystem();
  return <p>{`${state.kind}|${units}`}</p>;
}

describe("rider store hooks", () => {
  it("re-render on every change, with metric until a profile says otherwise", async () => {
    const host = document.createElement("div");
    const root = createRoot(host);
    act(() => root.render(<Probe />));
    expect(host.textContent).toBe("loading|metric");
    await act(async () => {
      await initRiderStore(storeDependencies(createFakeHost()));
    });
    expect(host.textContent).toBe("ready|metric");
    await act(async () => {
      await saveProfile({ unitSystem: "imperial" });
    });
    expect(host.textContent).toBe("ready|imperial");
    act(() => root.unmount());
  });
});
