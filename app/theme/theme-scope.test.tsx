// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it } from "vitest";
import { Colors } from "./colors";
import { ThemeScopeView, useTheme, useThemeScope } from "./theme-scope";
import { useLayoutClass } from "./use-layout-class";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function render(node: React.ReactNode) {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  act(() => root.render(node));
  return {
    host,
    unmount: () => {
      act(() => root.unmount());
      host.remove();
    },
  };
}

function Probe() {
  const scope = useThemeScope();
  const colors = useTheme();
  return <output data-scope-seen={scope}>{colors.text}</output>;
}

describe("theme scope", () => {
  it.each([
    ["no marker", <Probe />, "brisa", Colors.brisa.text],
    [
      "a ride marker",
      <ThemeScopeView scope="ride">
        <Probe />
      </ThemeScopeView>,
      "ride",
      Colors.ride.text,
    ],
    [
      "the nearest of two markers",
      <ThemeScopeView scope="ride">
        <ThemeScopeView scope="brisa">
          <Probe />
        </ThemeScopeView>
      </ThemeScopeView>,
      "brisa",
      Colors.brisa.text,
    ],
  ])("under %s", (_name, node, scope, text) => {
    const { host, unmount } = render(node);
    const output = host.querySelector("output")!;
    expect([output.dataset.scopeSeen, output.textContent]).toEqual([scope, text]);
    // The style sheets' variables follow the marker element.
    const marker = output.closest("[data-scope]");
    expect(marker?.getAttribute("data-scope") ?? "brisa").toBe(scope);
    unmount();
  });

  it("the layout class follows the window's resizes", () => {
    function Layout() {
      return <output>{useLayoutClass()}</output>;
    }
    const resize = (width: number) =>
      act(() => {
        Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
        window.dispatchEvent(new Event("resize"));
      });
    resize(1280);
    const { host, unmount } = render(<Layout />);
    expect(host.textContent).toBe("wide");
    resize(599);
    expect(host.textContent).toBe("compact");
    resize(600);
    expect(host.textContent).toBe("wide");
    unmount();
  });
});
