// @vitest-environment happy-dom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { STRINGS, notifyInterfaceLocaleChanged, setInterfaceLocaleProvider } from "../strings";
import { chooseCopy, useCopy, zoneLabel } from "./copy";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => setInterfaceLocaleProvider(() => "es-MX"));

describe("zone labels", () => {
  it.each([
    ["es-MX", 3, "Z3 Tempo"],
    ["en", 1, "Z1 Recovery"],
    ["en", 7, "Z7 Neuromuscular"],
  ] as const)("in %s zone %s is %j", (locale, zone, text) => {
    expect(zoneLabel(STRINGS[locale], zone)).toBe(text);
  });

  it("a zone the texts lack has an empty name", () => {
    expect(zoneLabel({ zones: ["A"] }, 8)).toBe("Z8 ");
  });
});

describe("inline copy", () => {
  it.each([
    ["es-MX", "Hola"],
    ["en", "Hello"],
    ["fr-FR", "Hello"],
  ])("in %s the chooser answers %j", (locale, text) => {
    expect(chooseCopy(locale)("Hola", "Hello")).toBe(text);
  });

  it("useCopy follows a locale change", () => {
    let locale = "es-MX";
    setInterfaceLocaleProvider(() => locale);
    function Probe() {
      const copy = useCopy();
      return <p>{copy("Rodada", "Ride")}</p>;
    }
    const host = document.createElement("div");
    const root = createRoot(host);
    act(() => root.render(<Probe />));
    expect(host.textContent).toBe("Rodada");
    locale = "en";
    act(() => notifyInterfaceLocaleChanged());
    expect(host.textContent).toBe("Ride");
    act(() => root.unmount());
  });
});
