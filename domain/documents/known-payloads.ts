// Payload checks of the known documents; any other valid name is stored unchecked.
import { DOCUMENT_PAYLOAD_PARSERS } from "./payload-table";
import { isKnownDocument } from "./names";

export function parseKnownPayload(document: string, payload: unknown): boolean {
  if (!isKnownDocument(document)) return true;
  return DOCUMENT_PAYLOAD_PARSERS[document](payload, "$").ok;
}
