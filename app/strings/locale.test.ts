import { afterEach, describe, expect, it, vi } from "vitest";
import {
  getInterfaceLocale,
  getStrings,
  notifyInterfaceLocaleChanged,
  resetInterfaceLocaleService,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
} from "./locale";
import { STRINGS } from "./strings";

afterEach(() => resetInterfaceLocaleService());

describe("locale service", () => {
  it("answers es-MX until a provider is installed", () => {
    expect(getInterfaceLocale()).toBe("es-MX");
  });

  it.each([
    ["en", "en"],
    ["es-MX", "es-MX"],
    ["fr", "es-MX"],
    ["EN", "es-MX"],
    [null, "es-MX"],
    [undefined, "es-MX"],
  ] as const)("a provider answering %s gives %s", (answer, expected) => {
    setInterfaceLocaleProvider(() => answer);
    expect(getInterfaceLocale()).toBe(expected);
  });

  it("gives the dictionaries of the two locales and nothing for another", () => {
    expect(getStrings("es-MX")).toBe(STRINGS["es-MX"]);
    expect(getStrings("en")).toBe(STRINGS.en);
    expect(getStrings("en-US")).toBeUndefined();
    expect(getStrings("")).toBeUndefined();
  });

  it("does not notify when a provider is installed", () => {
    const listener = vi.fn();
    subscribeInterfaceLocale(listener);
    setInterfaceLocaleProvider(() => "en");
    expect(listener).not.toHaveBeenCalled();
  });

  it("calls every listener once, in the order added, and forgets the unsubscribed", () => {
    const calls: string[] = [];
    subscribeInterfaceLocale(() => calls.push("a"));
    const unsubscribeB = subscribeInterfaceLocale(() => calls.push("b"));
    subscribeInterfaceLocale(() => calls.push("c"));
    notifyInterfaceLocaleChanged();
    expect(calls).toEqual(["a", "b", "c"]);
    unsubscribeB();
    unsubscribeB();
    notifyInterfaceLocaleChanged();
    expect(calls).toEqual(["a", "b", "c", "a", "c"]);
  });

  it("keeps a listener that is added twice once", () => {
    const listener = vi.fn();
    subscribeInterfaceLocale(listener);
    subscribeInterfaceLocale(listener);
    notifyInterfaceLocaleChanged();
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
