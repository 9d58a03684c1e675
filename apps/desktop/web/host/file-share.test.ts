import { describe, expect, it } from "vitest";
import type { CommandArgs, HostBridge } from "./bridge";
import { createBackupShare } from "./backup-share";
import {
  base64ToBytes,
  bytesToBase64,
  createFileShare,
  createNativeFileShare,
  Paths,
} from "./file-share";

interface Call {
  command: string;
  args: CommandArgs | undefined;
}

/** A bridge that records calls and answers each from a script (a value, or a rejection). */
function scriptedBridge(answers: Array<{ value: unknown } | { reject: unknown }>) {
  const calls: Call[] = [];
  const bridge: HostBridge = {
    invoke(command, args) {
      calls.push({ command, args });
      const next = answers.shift() ?? { value: null };
      return "reject" in next ? Promise.reject(next.reject) : Promise.resolve(next.value);
    },
    createChannel() {
      throw new Error("no channels here");
    },
  };
  return { bridge, calls };
}

describe("calendar files", () => {
  it("live in one process-wide map keyed by name", () => {
    const a = createFileShare(scriptedBridge([]).bridge);
    const b = createFileShare(scriptedBridge([]).bridge);
    const file = new a.File(Paths.cache, "plan-x.ics");
    expect(Paths).toEqual({ cache: "calendar" });
    expect(file.uri).toBe("calendar:plan-x.ics");
    expect(file.exists).toBe(false);
    file.create();
    expect(new b.File("ignored", "plan-x.ics").exists).toBe(true);
    file.delete();
    expect(file.exists).toBe(false);
  });
});

describe("shareAsync", () => {
  it("saves a stored calendar and lets every error through, cancelled included", async () => {
    const { bridge, calls } = scriptedBridge([{ value: null }, { reject: "cancelled" }]);
    const files = createFileShare(bridge);
    const file = new files.File(Paths.cache, "share.ics");
    file.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR");
    await files.shareAsync(file.uri);
    await expect(files.shareAsync(file.uri)).rejects.toBe("cancelled");
    expect(calls).toEqual([
      { command: "save_calendar", args: { calendar: "BEGIN:VCALENDAR\r\nEND:VCALENDAR" } },
      { command: "save_calendar", args: { calendar: "BEGIN:VCALENDAR\r\nEND:VCALENDAR" } },
    ]);
    file.delete();
  });

  it("saves a ride file by its store path, swallowing only cancelled", async () => {
    const { bridge, calls } = scriptedBridge([
      { value: null },
      { reject: "cancelled" },
      { reject: "storage" },
    ]);
    const files = createFileShare(bridge);
    const uri = "velandro-fit:partitions/p/rides/r.fit";
    await files.shareAsync(uri);
    await expect(files.shareAsync(uri)).resolves.toBeUndefined();
    await expect(files.shareAsync(uri)).rejects.toBe("storage");
    expect(calls.map((c) => c.args)).toEqual([
      { path: "partitions/p/rides/r.fit" },
      { path: "partitions/p/rides/r.fit" },
      { path: "partitions/p/rides/r.fit" },
    ]);
  });

  it("refuses any other document without calling the host", async () => {
    const { bridge, calls } = scriptedBridge([]);
    const files = createFileShare(bridge);
    for (const uri of ["calendar:never-written.ics", "velandro-fi:x", "file:///etc/passwd"]) {
      await expect(files.shareAsync(uri)).rejects.toThrow("Unknown document");
    }
    expect(calls).toEqual([]);
    await expect(files.isAvailableAsync()).resolves.toBe(true);
  });

  it("native share passes the fixed options through", async () => {
    const { bridge, calls } = scriptedBridge([{ reject: "cancelled" }]);
    const share = createNativeFileShare(createFileShare(bridge));
    await expect(share.isAvailable()).resolves.toBe(true);
    await share.share("velandro-fit:a/b", "Guardar");
    expect(calls).toEqual([{ command: "save_fit", args: { path: "a/b" } }]);
  });
});

describe("pickFileAsync", () => {
  it("decodes the import or reports a dismissed dialog", async () => {
    const text = "Rodada ñ";
    const data = bytesToBase64(new TextEncoder().encode(text));
    const { bridge, calls } = scriptedBridge([
      { value: null },
      { value: { name: "plan.tcx", data } },
      { reject: "invalid" },
    ]);
    const { File } = createFileShare(bridge);
    await expect(File.pickFileAsync()).resolves.toEqual({ canceled: true });
    const picked = await File.pickFileAsync();
    expect(picked.canceled).toBe(false);
    if (picked.canceled) return;
    expect(picked.result.name).toBe("plan.tcx");
    expect(picked.result.size).toBe(9);
    await expect(picked.result.text()).resolves.toBe(text);
    expect(Array.from(await picked.result.bytes())).toEqual(
      Array.from(new TextEncoder().encode(text)),
    );
    await expect(File.pickFileAsync()).rejects.toBe("invalid");
    expect(calls.every((c) => c.command === "import_training")).toBe(true);
  });
});

describe("base64", () => {
  it("round-trips bytes across the chunk boundary", () => {
    const bytes = new Uint8Array(0x8000 * 2 + 3).map((_, i) => (i * 7) & 0xff);
    expect(Array.from(base64ToBytes(bytesToBase64(bytes)))).toEqual(Array.from(bytes));
    expect(bytesToBase64(new Uint8Array([0xff, 0xfe]))).toBe("//4=");
  });
});

describe("shareBackup", () => {
  const backup = { id: "0b6d3c1e-8d7a-4f7b-9a51-3c1f2e4d5a6b", digest: "ab".repeat(32) };

  it("invokes nothing once the request is stale", async () => {
    const { bridge, calls } = scriptedBridge([]);
    await createBackupShare(bridge).shareBackup(backup, new Uint8Array(12), null, () => false);
    expect(calls).toEqual([]);
  });

  it("sends the bytes as base64 and swallows only cancelled", async () => {
    const { bridge, calls } = scriptedBridge([{ reject: "cancelled" }, { reject: "invalid" }]);
    const share = createBackupShare(bridge);
    await share.shareBackup(backup, new Uint8Array([1, 2, 3]), null, () => true);
    await expect(share.shareBackup(backup, new Uint8Array(1), null, () => true)).rejects.toBe(
      "invalid",
    );
    expect(calls[0]).toEqual({
      command: "save_backup_fit",
      args: { id: backup.id, digest: backup.digest, body: "AQID" },
    });
    await expect(share.clearBackupShare()).resolves.toBe(true);
  });
});
