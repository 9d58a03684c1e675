import { describe, expect, it } from "vitest";
import { sha256Bytes } from "../hashing/sha256";
import { createLocalFileSystem } from "../../apps/desktop/web/host/local-file-system";
import { createFakeHost } from "../../tests/support/fake-local-store";
import { countingRandom, testClock } from "../../tests/support/store-dependencies";
import { PID } from "../../tests/support/store-files";
import { uuid7 } from "../../tests/support/rider-fixtures";
import { createRideFitFiles, rideFitDirectory, rideOfFileName } from "./index";

const RIDE_ID = uuid7(7);
const OTHER_ID = uuid7(8);
const DIRECTORY = rideFitDirectory(PID);
const BYTES = new Uint8Array([14, 16, 1, 2, 3, 4, 5, 6, 0x2e, 0x46, 0x49, 0x54, 9, 9]);
const ALTERED = BYTES.map((b, i) => (i === 13 ? 0 : b));

function files(sha256 = sha256Bytes) {
  const host = createFakeHost();
  const fileSystem = createLocalFileSystem(host);
  const clock = testClock(1_767_600_000_000);
  const fitFiles = createRideFitFiles({
    partitionId: PID,
    fileSystem,
    sha256Bytes: sha256,
    clock,
    random: countingRandom(),
  });
  const rideOf = (id: string, bytes = BYTES) => ({
    rideId: id,
    fit: { byteCount: bytes.length, sha256: sha256Bytes(bytes) },
  });
  const put = async (name: string, bytes: Uint8Array = BYTES) => {
    await fileSystem.ensureDirectory(DIRECTORY);
    await fileSystem.writeBytes(`${DIRECTORY}/${name}`, bytes);
  };
  const names = async () =>
    (await fileSystem.exists(DIRECTORY)) ? fileSystem.list(DIRECTORY) : [];
  const bytesOf = (name: string) => fileSystem.readBytes(`${DIRECTORY}/${name}`);
  return { host, fileSystem, fitFiles, rideOf, put, names, bytesOf };
}

describe("writing a ride's FIT file", () => {
  it("writes through a temporary file and leaves only the ride's file", async () => {
    const t = files();
    expect(await t.fitFiles.write(t.rideOf(RIDE_ID), BYTES)).toBe(true);
    expect(await t.names()).toEqual([`${RIDE_ID}.fit`]);
    expect(await t.bytesOf(`${RIDE_ID}.fit`)).toEqual(BYTES);
    const temporaries = t.host.faults.calls.filter((c) => c.op === "writeBytes").map((c) => c.path);
    expect(temporaries).toHaveLength(1);
    expect(temporaries[0]).toMatch(new RegExp(`/\\.${RIDE_ID}\\.fit\\.tmp-[0-9a-f]{16}$`));
  });

  it("removes leftover temporaries of any ride, and keeps an intact file as it is", async () => {
    const t = files();
    await t.put(`${RIDE_ID}.fit`);
    await t.put(`.${OTHER_ID}.fit.tmp-00aa`);
    await t.put(`.${RIDE_ID}.fit.tmp-0123456789abcdef`);
    const writes = () => t.host.faults.calls.filter((c) => c.op === "writeBytes").length;
    const before = writes();
    expect(await t.fitFiles.write(t.rideOf(RIDE_ID), BYTES)).toBe(true);
    expect(writes()).toBe(before);
    expect(await t.names()).toEqual([`${RIDE_ID}.fit`]);
  });

  it("moves an altered file aside under its conflict name, then writes the new one", async () => {
    const t = files();
    await t.put(`${RIDE_ID}.fit`, ALTERED);
    expect(await t.fitFiles.write(t.rideOf(RIDE_ID), BYTES)).toBe(true);
    const names = await t.names();
    expect(names).toHaveLength(2);
    const aside = names.find((n) => n !== `${RIDE_ID}.fit`)!;
    expect(aside).toMatch(new RegExp(`^${RIDE_ID}\\.fit\\.conflict-1767600000000-[0-9a-f]{8}$`));
    expect(await t.bytesOf(aside)).toEqual(ALTERED);
    expect(await t.bytesOf(`${RIDE_ID}.fit`)).toEqual(BYTES);
  });

  it("answers false when the conflict name is taken, and overwrites nothing", async () => {
    const t = files();
    await t.put(`${RIDE_ID}.fit`, ALTERED);
    // The same clock and random draw name the set-aside copy; a second fit files object draws alike.
    const first = files();
    await first.put(`${RIDE_ID}.fit`, ALTERED);
    await first.fitFiles.write(first.rideOf(RIDE_ID), BYTES);
    const aside = (await first.names()).find((n) => n.includes(".conflict-"))!;
    await t.put(aside, ALTERED);
    expect(await t.fitFiles.write(t.rideOf(RIDE_ID), BYTES)).toBe(false);
    expect(await t.bytesOf(`${RIDE_ID}.fit`)).toEqual(ALTERED);
  });

  it("answers false and leaves no temporary when the bytes read back differ", async () => {
    const t = files();
    expect(await t.fitFiles.write(t.rideOf(RIDE_ID, ALTERED), BYTES)).toBe(false);
    expect(await t.names()).toEqual([]);
  });

  it("when a file appears before the move, answers whether it is the right one", async () => {
    for (const [appearing, expected] of [
      [BYTES, true],
      [ALTERED, false],
    ] as const) {
      const t = files();
      const inner = t.fileSystem.moveIfAbsent.bind(t.fileSystem);
      t.fileSystem.moveIfAbsent = async (from, to) => {
        await t.fileSystem.writeBytes(to, appearing);
        return inner(from, to);
      };
      expect(await t.fitFiles.write(t.rideOf(RIDE_ID), BYTES)).toBe(expected);
      expect(await t.names()).toEqual([`${RIDE_ID}.fit`]);
    }
  });

  it("answers false on a failing store or hash, never throws", async () => {
    const t = files();
    t.host.faults.failWhere(({ op }) => op === "writeBytes");
    expect(await t.fitFiles.write(t.rideOf(RIDE_ID), BYTES)).toBe(false);
    const thrown = files(() => {
      throw new Error("hash");
    });
    expect(await thrown.fitFiles.write(thrown.rideOf(RIDE_ID), BYTES)).toBe(false);
  });
});

describe("status and reading", () => {
  const cases: [string, Uint8Array | null, boolean, string][] = [
    ["the right file", BYTES, false, "intact"],
    ["another file", ALTERED, false, "altered"],
    ["no file", null, false, "missing"],
    ["a file that cannot be read", BYTES, true, "unreadable"],
  ];
  it.each(cases)("%s is %s", async (_name, bytes, failing, status) => {
    const t = files();
    if (bytes) await t.put(`${RIDE_ID}.fit`, bytes);
    if (failing) t.host.faults.failWhere(({ op }) => op === "readBytes");
    expect(await t.fitFiles.status(t.rideOf(RIDE_ID))).toBe(status);
    expect(await t.fitFiles.read(t.rideOf(RIDE_ID))).toEqual(
      status === "intact" ? { kind: "intact", bytes: BYTES } : { kind: status },
    );
  });

  it("names the file by the file system's URI", () => {
    expect(files().fitFiles.uri({ rideId: RIDE_ID })).toBe(
      `velandro-fit:${DIRECTORY}/${RIDE_ID}.fit`,
    );
  });
});

describe("removing rides' files", () => {
  it("removes each ride's file, temporaries and set-aside copies, and keeps other rides'", async () => {
    const t = files();
    for (const name of [
      `${RIDE_ID}.fit`,
      `.${RIDE_ID}.fit.tmp-0011`,
      `${RIDE_ID}.fit.conflict-1-00aa00aa`,
      `${OTHER_ID}.fit`,
      "notes.txt",
    ])
      await t.put(name);
    expect(await t.fitFiles.removeAll(new Set([RIDE_ID]))).toBe(true);
    expect(await t.names()).toEqual([`${OTHER_ID}.fit`, "notes.txt"]);
  });

  it("answers true without a directory, false when a file stays", async () => {
    const t = files();
    expect(await t.fitFiles.removeAll(new Set([RIDE_ID]))).toBe(true);
    await t.put(`${RIDE_ID}.fit`);
    t.host.faults.failWhere(({ op }) => op === "remove");
    expect(await t.fitFiles.removeAll(new Set([RIDE_ID]))).toBe(false);
  });

  const names: [string, string | null][] = [
    [`${RIDE_ID}.fit`, RIDE_ID],
    [`.${RIDE_ID}.fit.tmp-00ff`, RIDE_ID],
    [`${RIDE_ID}.fit.conflict-5-0a0b0c0d`, RIDE_ID],
    [`${RIDE_ID}.fits`, null],
    ["ride.fit", null],
    [`${RIDE_ID.toUpperCase()}.fit`, null],
  ];
  it.each(names)("%s belongs to %s", (name, owner) => {
    expect(rideOfFileName(name)).toBe(owner);
  });
});
