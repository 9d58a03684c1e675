// The real page transport and BLE session against the real host bridge over the simulated
// trainer, through the headless harness.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { afterEach, describe, expect, it } from "vitest";
import { createTransport } from "../apps/desktop/web/ble/transport";
import {
  createRememberedDevicePort,
  deviceChoiceParser,
  type DeviceChoiceDocuments,
} from "../apps/desktop/web/ble/remembered-device";
import { createFakeHost, FakeLocalStore } from "./support/fake-local-store";
import { storeDependencies } from "./support/store-dependencies";
import { openLocalStore } from "../domain/documents/open-store";
import {
  createBleSession,
  encodeRequestControl,
  encodeSetTargetPower,
  type BleSession,
  type BleSessionEvent,
} from "../ftms/index";
import { HARNESS_PATH, harnessAvailable, startHarness, type HarnessHost } from "./support/harness";

/** A harness that takes --sim and knows the Bluetooth bridge's commands. */
function simulatedTrainerAvailable(): boolean {
  if (!harnessAvailable()) return false;
  const request = { op: "state" };
  const call = { id: 1, cmd: "ble_operation", args: { owner: OWNER_PROBE, request } };
  const probe = spawnSync(HARNESS_PATH, ["--sim", "happy-ride"], {
    input: JSON.stringify(call) + "\n",
    timeout: 10_000,
  });
  return probe.status === 0 && !probe.stdout.toString().includes("ble_operation not found");
}

const OWNER_PROBE = "00000000-0000-4000-8000-000000000000";
const SIM_TRAINER_ADDRESS = "C0:FF:EE:00:00:01";
const SIM_TRAINER_ID = createHash("sha256")
  .update(`velandro:ble:${SIM_TRAINER_ADDRESS}`)
  .digest("hex");

let host: HarnessHost | null = null;
let session: BleSession | null = null;

afterEach(async () => {
  await session?.teardown();
  session = null;
  if (host) expect(await host.close()).toBe(0);
  host = null;
});

async function open(scenario: string, documents?: DeviceChoiceDocuments) {
  host = await startHarness({ args: ["--sim", scenario] });
  const transport = await createTransport(host);
  const events: BleSessionEvent[] = [];
  session = createBleSession({
    transport,
    now: () => performance.now(),
    timers: {
      setTimeout: (cb, ms) => setTimeout(cb, ms),
      clearTimeout: (h) => clearTimeout(h as never),
    },
    ...(documents ? { storage: createRememberedDevicePort(documents, () => Date.now()) } : {}),
    options: { controlTimeoutMs: 2000 },
  });
  session.subscribe((e) => events.push(e));
  return { session, events };
}

async function until(check: () => boolean, what: string, ms = 10_000): Promise<void> {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** The rider's real partition documents, over the in-memory host store. */
async function partitionDocuments() {
  const deps = storeDependencies(createFakeHost(new FakeLocalStore()));
  const opened = await openLocalStore(deps);
  if (!opened.ok) throw new Error("the document store did not open");
  return opened.partition.documents;
}

const targetPower = (watts: number) => {
  const r = encodeSetTargetPower(watts, {
    minimumWatts: 0,
    maximumWatts: 2000,
    minimumIncrementWatts: 1,
  });
  if (!r.ok) throw new Error("watts");
  return { bytes: r.value, opcode: 5 };
};

describe.runIf(simulatedTrainerAvailable())(
  "BLE session over the host bridge and the simulated trainer",
  () => {
    it("scans, connects, takes control, sets power, survives a drop and tears down", async () => {
      const documents = await partitionDocuments();
      const { session, events } = await open("drop-reconnect-attempt-2", documents);
      const of = <K extends BleSessionEvent["type"]>(type: K) =>
        events.filter((e): e is Extract<BleSessionEvent, { type: K }> => e.type === type);

      await session.scan("trainer");
      await until(() => session.candidates("trainer").length > 0, "a trainer candidate");
      const [candidate] = session.candidates("trainer");
      expect(candidate).toMatchObject({
        id: SIM_TRAINER_ID,
        label: "Velandro Sim Trainer",
        role: "trainer",
      });

      await session.connectTrainer(candidate!, "local");
      expect(session.state()).toMatchObject({ trainer: "ready", scan: null });
      expect(session.capabilities()).toMatchObject({
        powerRange: { minimumWatts: 0, maximumWatts: 2000, minimumIncrementWatts: 1 },
      });
      expect(session.capabilities()?.startBlockedReason).toBeUndefined();
      const saved = await documents.read("device-choice", deviceChoiceParser);
      expect(saved.ok && saved.value).toMatchObject({
        id: SIM_TRAINER_ID,
        label: "Velandro Sim Trainer",
      });

      // Without control the trainer refuses; the session asks for control by itself.
      const refused = await session.submitControl(targetPower(200));
      expect(refused).toEqual({
        kind: "indication",
        requestOpcode: 5,
        result: "control-not-permitted",
      });
      await until(
        () =>
          of("control-result").some(
            (e) => e.outcome.kind === "indication" && e.outcome.requestOpcode === 0,
          ),
        "the automatic request for control",
      );
      await expect(session.submitControl(targetPower(200))).resolves.toEqual({
        kind: "indication",
        requestOpcode: 5,
        result: "success",
      });
      await until(
        () =>
          of("trainer-status").some(
            (e) => e.value.kind === "target-power-changed" && e.value.targetWatts === 200,
          ),
        "the target power status",
      );
      await until(
        () => of("trainer-telemetry").some((e) => e.value.powerWatts !== undefined),
        "bike data",
      );
      expect(of("trainer-telemetry").every((e) => e.connectionGeneration === 1)).toBe(true);

      // The scenario drops the link and refuses the first reconnect.
      await until(
        () =>
          of("connection").some((e) => e.status === "connected" && e.connectionGeneration === 2),
        "the reconnect",
        15_000,
      );
      expect(of("connection").map((e) => [e.status, e.attempt])).toEqual([
        ["connected", undefined],
        ["disconnected", undefined],
        ["reconnect-attempt", 1],
        ["reconnect-attempt", 2],
        ["connected", undefined],
      ]);
      await until(
        () => of("trainer-telemetry").some((e) => e.connectionGeneration === 2),
        "bike data after the reconnect",
      );
      await expect(
        session.submitControl({ bytes: encodeRequestControl(), opcode: 0 }),
      ).resolves.toMatchObject({
        result: "success",
      });

      await session.teardown();
      expect(session.state().trainer).toBe("torn-down");
    });

    it("finds the remembered trainer again through the host's connect fallback", async () => {
      const documents = await partitionDocuments();
      const payload = { id: SIM_TRAINER_ID, label: "Bike", savedAtWallMs: 1 };
      expect(await documents.write("device-choice", payload)).toEqual({ ok: true });
      const { session, events } = await open("happy-ride", documents);
      const remembered = await session.loadRememberedTrainer("local");
      expect(remembered).toEqual({ id: SIM_TRAINER_ID, label: "Bike" });
      await session.connectTrainer({ ...remembered!, role: "trainer", serviceUuids: [] });
      expect(session.state().trainer).toBe("ready");
      expect(events.some((e) => e.type === "candidate")).toBe(false);
      await expect(session.submitControl(targetPower(150))).resolves.toMatchObject({
        result: "success",
      });
    });

    it("connects the heart-rate strap and receives its measurements", async () => {
      const { session, events } = await open("happy-ride");
      await session.scan("heart-rate");
      await until(() => session.candidates("heart-rate").length > 0, "a strap candidate");
      const [strap] = session.candidates("heart-rate");
      expect(strap).toMatchObject({ label: "Velandro Sim HR", role: "heart-rate" });
      await session.connectHeartRate(strap!);
      expect(session.state().heartRate).toBe("ready");
      await until(
        () => events.some((e) => e.type === "heart-rate-telemetry"),
        "a measurement",
        5000,
      );
      expect(events.find((e) => e.type === "heart-rate-telemetry")).toMatchObject({
        connectionGeneration: 1,
        value: { sensorContact: "contact" },
      });
    });
  },
);
