// Which dictionary is current, and who hears when it changes.
import { STRINGS, isInterfaceLocale, type Dictionary, type InterfaceLocale } from "./strings";

export const DEFAULT_INTERFACE_LOCALE: InterfaceLocale = "es-MX";

export type InterfaceLocaleProvider = () => string | null | undefined;
export type InterfaceLocaleListener = () => void;

const defaultProvider: InterfaceLocaleProvider = () => DEFAULT_INTERFACE_LOCALE;

let provider: InterfaceLocaleProvider = defaultProvider;
const listeners = new Set<InterfaceLocaleListener>();

/** The dictionary of a locale; nothing for a locale other than the two. */
export function getStrings(locale: string): Dictionary | undefined {
  return isInterfaceLocale(locale) ? STRINGS[locale] : undefined;
}

/** The provider's locale; an answer other than the two locales reads as the default. */
export function getInterfaceLocale(): InterfaceLocale {
  const answer = provider();
  return isInterfaceLocale(answer) ? answer : DEFAULT_INTERFACE_LOCALE;
}

/** Installs the provider. Listeners hear of it only through `notifyInterfaceLocaleChanged`. */
export function setInterfaceLocaleProvider(next: InterfaceLocaleProvider): void {
  provider = next;
}

export function subscribeInterfaceLocale(listener: InterfaceLocaleListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Calls every listener once, oldest first. */
export function notifyInterfaceLocaleChanged(): void {
  for (const listener of [...listeners]) listener();
}

/** Puts the service back to its state at load. For tests. */
export function resetInterfaceLocaleService(): void {
  provider = defaultProvider;
  listeners.clear();
}
