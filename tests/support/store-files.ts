// Puts files straight into the fake store's tree, as an earlier session (or a crash) left them.
import { sha256Text } from "../../domain/hashing/sha256";
import { serializeEnvelope, type EnvelopeFields } from "../../domain/documents/envelope";
import type { FakeLocalStore } from "./fake-local-store";

export const PID = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
export const OTHER_PID = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c";

export function envelopeText(fields: Partial<EnvelopeFields> & { document: string }): string {
  return serializeEnvelope(
    {
      schemaVersion: 1,
      partitionId: PID,
      revision: 1,
      writtenAt: "2026-01-01T00:00:00.000Z",
      payload: null,
      ...fields,
    },
    sha256Text,
  );
}

export function put(store: FakeLocalStore, path: string, text: string): void {
  const cut = path.lastIndexOf("/");
  if (cut > 0) store.execute({ op: "directory", path: path.slice(0, cut) });
  store.execute({ op: "writeText", path, text });
}

export function mkdir(store: FakeLocalStore, path: string): void {
  store.execute({ op: "directory", path });
}

/** The envelope stored at a path, parsed without checks (undefined when absent). */
export function stored(store: FakeLocalStore, path: string): Record<string, unknown> | undefined {
  const text = store.textAt(path);
  return text === undefined ? undefined : (JSON.parse(text) as Record<string, unknown>);
}
