export {
  STRINGS,
  INTERFACE_LOCALES,
  isInterfaceLocale,
  type Dictionary,
  type InterfaceLocale,
} from "./strings";
export {
  DEFAULT_INTERFACE_LOCALE,
  getStrings,
  getInterfaceLocale,
  setInterfaceLocaleProvider,
  subscribeInterfaceLocale,
  notifyInterfaceLocaleChanged,
  type InterfaceLocaleProvider,
  type InterfaceLocaleListener,
} from "./locale";
export { useInterfaceLocale, useStrings } from "./hooks";
