// The console's inline texts follow the interface locale.
import { useInterfaceLocale } from "../../strings/hooks";
export { colorVar } from "../../theme";

export function useInterfaceLocaleTag(): "es-MX" | "en" {
  return useInterfaceLocale() === "en" ? "en" : "es-MX";
}
