// The screens' view of the current locale: a re-render when a notification brings another one.
import { useSyncExternalStore } from "react";
import { getInterfaceLocale, subscribeInterfaceLocale } from "./locale";
import { STRINGS, type Dictionary, type InterfaceLocale } from "./strings";

export function useInterfaceLocale(): InterfaceLocale {
  return useSyncExternalStore(subscribeInterfaceLocale, getInterfaceLocale, getInterfaceLocale);
}

export function useStrings(): Dictionary {
  return STRINGS[useInterfaceLocale()];
}
