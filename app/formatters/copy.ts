// Zone names and inline Spanish/English text pairs.
import { useInterfaceLocale } from "../strings";

export function zoneLabel(texts: { readonly zones: readonly string[] }, zone: number): string {
  return `Z${zone} ${texts.zones[zone - 1] ?? ""}`;
}

export type CopyChooser = (spanish: string, english: string) => string;

export function chooseCopy(interfaceLocale: string): CopyChooser {
  return interfaceLocale === "es-MX" ? (spanish) => spanish : (_spanish, english) => english;
}

export function useCopy(): CopyChooser {
  return chooseCopy(useInterfaceLocale());
}
