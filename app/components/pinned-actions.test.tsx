// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import { usePinnedActionsInset } from "./pinned-actions";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("pinned actions inset", () => {
  it("is 104 before the bar is measured, then its height plus 24", () => {
    let report: (height: number) => void = () => undefined;
    function Screen() {
      const [inset, setHeight] = usePinnedActionsInset();
      report = setHeight;
      return <output>{inset}</output>;
    }
    const host = document.createElement("div");
    const root = createRoot(host);
    act(() => root.render(<Screen />));
    expect(host.textContent).toBe("104");
    act(() => report(141));
    expect(host.textContent).toBe("165");
    act(() => root.unmount());
  });
});
