// The document store's file-system port over the host's `local_store` command: one request per
// operation; a host failure rejects with its error kind.
import type { LocalFileSystem } from "../../../../domain/documents/local-file-system";
import type { HostBridge } from "./bridge";
import { base64ToBytes, bytesToBase64 } from "./base64";

/** Marks a stored ride FIT file for the host's save command. */
export const FIT_URI_PREFIX = "velandro-fit:";

export function createLocalFileSystem(bridge: HostBridge): LocalFileSystem {
  // Key order matters to nothing on the host, but keep `op` first, then `path`, then the field.
  const request = (op: string, path: string, field?: [string, string]) =>
    bridge.invoke("local_store", {
      request: field ? { op, path, [field[0]]: field[1] } : { op, path },
    });
  return {
    async ensureDirectory(path) {
      await request("directory", path);
    },
    async list(path) {
      return (await request("list", path)) as string[];
    },
    async exists(path) {
      return (await request("exists", path)) as boolean;
    },
    async readText(path) {
      return (await request("readText", path)) as string;
    },
    async writeText(path, text) {
      await request("writeText", path, ["text", text]);
    },
    async appendText(path, text) {
      await request("append", path, ["text", text]);
    },
    async readBytes(path) {
      return base64ToBytes((await request("readBytes", path)) as string);
    },
    async writeBytes(path, bytes) {
      await request("writeBytes", path, ["text", bytesToBase64(bytes)]);
    },
    async move(from, to) {
      await request("move", from, ["to", to]);
    },
    async moveIfAbsent(from, to) {
      return (await request("moveIfAbsent", from, ["to", to])) as boolean;
    },
    async remove(path) {
      await request("remove", path);
    },
    async availableBytes() {
      return (await request("capacity", "")) as number;
    },
    fileUri(path) {
      return FIT_URI_PREFIX + path;
    },
  };
}
