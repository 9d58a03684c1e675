import { describe, expect, it } from "vitest";
import fc from "fast-check";
import type { CommandArgs, HostBridge } from "./bridge";
import { base64ToBytes, bytesToBase64 } from "./base64";
import { createLocalFileSystem } from "./local-file-system";
import type { LocalFileSystem } from "../../../../domain/documents/local-file-system";

function recordingBridge(answer: unknown = null) {
  const sent: { command: string; json: string }[] = [];
  const bridge: HostBridge = {
    async invoke(command: string, args?: CommandArgs) {
      sent.push({ command, json: JSON.stringify(args) });
      return answer;
    },
    createChannel() {
      throw new Error("unused");
    },
  };
  return { bridge, sent };
}

describe("file-system port", () => {
  const cases: [string, (fs: LocalFileSystem) => Promise<unknown>, unknown, string, unknown][] = [
    [
      "ensureDirectory",
      (fs) => fs.ensureDirectory("a/b"),
      null,
      '{"op":"directory","path":"a/b"}',
      undefined,
    ],
    ["list", (fs) => fs.list("a"), ["x"], '{"op":"list","path":"a"}', ["x"]],
    ["exists", (fs) => fs.exists("a"), true, '{"op":"exists","path":"a"}', true],
    ["readText", (fs) => fs.readText("a"), "t", '{"op":"readText","path":"a"}', "t"],
    [
      "writeText",
      (fs) => fs.writeText("a", "t"),
      null,
      '{"op":"writeText","path":"a","text":"t"}',
      undefined,
    ],
    [
      "appendText",
      (fs) => fs.appendText("a", "t"),
      null,
      '{"op":"append","path":"a","text":"t"}',
      undefined,
    ],
    [
      "readBytes",
      (fs) => fs.readBytes("a"),
      "AAE=",
      '{"op":"readBytes","path":"a"}',
      new Uint8Array([0, 1]),
    ],
    [
      "writeBytes",
      (fs) => fs.writeBytes("a", new Uint8Array([0, 1])),
      null,
      '{"op":"writeBytes","path":"a","text":"AAE="}',
      undefined,
    ],
    ["move", (fs) => fs.move("a", "b"), null, '{"op":"move","path":"a","to":"b"}', undefined],
    [
      "moveIfAbsent",
      (fs) => fs.moveIfAbsent("a", "b"),
      false,
      '{"op":"moveIfAbsent","path":"a","to":"b"}',
      false,
    ],
    ["remove", (fs) => fs.remove("a"), null, '{"op":"remove","path":"a"}', undefined],
    ["availableBytes", (fs) => fs.availableBytes(), 42, '{"op":"capacity","path":""}', 42],
  ];
  it.each(cases)("%s sends one local_store request", async (_n, call, answer, request, result) => {
    const { bridge, sent } = recordingBridge(answer);
    await expect(call(createLocalFileSystem(bridge))).resolves.toEqual(result);
    expect(sent).toEqual([{ command: "local_store", json: `{"request":${request}}` }]);
  });

  it("passes the host's error kind through as the rejection", async () => {
    const bridge: HostBridge = {
      invoke: () => Promise.reject("storage"),
      createChannel: () => {
        throw new Error("unused");
      },
    };
    await expect(createLocalFileSystem(bridge).readText("a")).rejects.toBe("storage");
  });

  it("makes a FIT file URI without calling the host", () => {
    const { bridge, sent } = recordingBridge();
    expect(createLocalFileSystem(bridge).fileUri("partitions/x/rides/r.fit")).toBe(
      "velandro-fit:partitions/x/rides/r.fit",
    );
    expect(sent).toEqual([]);
  });
});

describe("port base64", () => {
  it.each([
    [[], ""],
    [[0x41], "QQ=="],
    [[0x41, 0x42], "QUI="],
    [[0x41, 0x42, 0x43], "QUJD"],
    [[0xff, 0xfe, 0xfd, 0xfc], "//79/A=="],
  ])("%j round-trips as %s", (bytes, text) => {
    expect(bytesToBase64(new Uint8Array(bytes))).toBe(text);
    expect([...base64ToBytes(text)]).toEqual(bytes);
  });

  it.each(["QUJDR", "QQ-=", "QQ==QQ==", "Q===", "QQ =", "QUJD\n"])("refuses %j", (text) => {
    expect(() => base64ToBytes(text)).toThrow(new TypeError("Invalid base64 payload."));
  });

  it("ignores the unused low bits of the last character", () => {
    expect([...base64ToBytes("QR==")]).toEqual([0x41]);
    expect([...base64ToBytes("QUJ=")]).toEqual([0x41, 0x42]);
  });

  it("agrees with Node's codec on any bytes, including large ones", () => {
    fc.assert(
      fc.property(fc.uint8Array({ maxLength: 300 }), (bytes) => {
        const text = bytesToBase64(bytes);
        expect(text).toBe(Buffer.from(bytes).toString("base64"));
        expect(base64ToBytes(text)).toEqual(bytes);
      }),
    );
    const big = new Uint8Array(3 * 1024 * 1024 + 1).map((_, i) => (i * 31) & 255);
    expect(bytesToBase64(big)).toBe(Buffer.from(big).toString("base64"));
  });
});
