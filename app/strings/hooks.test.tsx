// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useInterfaceLocale, useStrings } from "./hooks";
import {
  notifyInterfaceLocaleChanged,
  resetInterfaceLocaleService,
  setInterfaceLocaleProvider,
} from "./locale";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let renders = 0;
function Probe() {
  renders += 1;
  const locale = useInterfaceLocale();
  const strings = useStrings();
  return (
    <p>
      {locale}|{strings.tabs.home}
    </p>
  );
}

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  renders = 0;
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  resetInterfaceLocaleService();
});

describe("locale hooks", () => {
  it("render Spanish first, switch on a notification that brings English, and skip a notification that changes nothing", () => {
    act(() => root.render(<Probe />));
    expect(host.textContent).toBe("es-MX|Inicio");
    const afterFirst = renders;

    act(() => notifyInterfaceLocaleChanged());
    expect(renders).toBe(afterFirst);

    let locale = "en";
    setInterfaceLocaleProvider(() => locale);
    expect(host.textContent).toBe("es-MX|Inicio");
    act(() => notifyInterfaceLocaleChanged());
    expect(host.textContent).toBe("en|Home");
    const afterSwitch = renders;

    act(() => notifyInterfaceLocaleChanged());
    expect(renders).toBe(afterSwitch);

    locale = "es-MX";
    act(() => notifyInterfaceLocaleChanged());
    expect(host.textContent).toBe("es-MX|Inicio");
  });
});
