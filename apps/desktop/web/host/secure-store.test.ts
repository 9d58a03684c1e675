import { describe, expect, it } from "vitest";
import type { CommandArgs, HostBridge } from "./bridge";
import { createSecureStore } from "./secure-store";

function recordingBridge(answer: (command: string) => Promise<unknown>) {
  const calls: Array<{ command: string; args: CommandArgs | undefined }> = [];
  const bridge: HostBridge = {
    invoke(command, args) {
      calls.push({ command, args });
      return answer(command);
    },
    createChannel() {
      throw new Error("no channels here");
    },
  };
  return { bridge, calls };
}

const KEY = "velandro.auth.production.pointer";

describe("secure store", () => {
  it("sends each operation as its secret command with exactly its arguments", async () => {
    const { bridge, calls } = recordingBridge(async (command) =>
      command === "secret_read" ? "stored" : null,
    );
    const store = createSecureStore(bridge);
    await expect(store.getItemAsync(KEY)).resolves.toBe("stored");
    await expect(store.setItemAsync(KEY, "v")).resolves.toBeNull();
    await expect(store.deleteItemAsync(KEY)).resolves.toBeNull();
    expect(calls).toEqual([
      { command: "secret_read", args: { key: KEY } },
      { command: "secret_write", args: { key: KEY, value: "v" } },
      { command: "secret_remove", args: { key: KEY } },
    ]);
  });

  it("passes the host's rejection through unchanged", async () => {
    const kinds = ["credential", "invalid", "storage", "busy"];
    for (const kind of kinds) {
      const { bridge } = recordingBridge(() => Promise.reject(kind));
      const store = createSecureStore(bridge);
      await expect(store.getItemAsync(KEY)).rejects.toBe(kind);
      await expect(store.setItemAsync(KEY, "v")).rejects.toBe(kind);
      await expect(store.deleteItemAsync(KEY)).rejects.toBe(kind);
    }
    const plain = new Error("invalid args `key` for command `secret_read`");
    const { bridge } = recordingBridge(() => Promise.reject(plain));
    await expect(createSecureStore(bridge).getItemAsync(KEY)).rejects.toBe(plain);
  });

  it("answers null for a key without a record", async () => {
    const { bridge } = recordingBridge(async () => null);
    await expect(createSecureStore(bridge).getItemAsync(KEY)).resolves.toBeNull();
  });
});
