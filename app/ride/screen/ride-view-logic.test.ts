import { describe, expect, it } from "vitest";
import { contentOf } from "../../../domain/content/fixtures";
import type { EngineState } from "../../../domain/engine";
import type { CatalogSource, CatalogState } from "../../catalog";
import { STRINGS } from "../../strings";
import { createCockpitStore, type CockpitView, type RideStatus } from "../cockpit";
import { rideIn } from "../dock/testing/dock-states";
import { cockpitRidePredicates } from "./cockpit-ride-predicates";
import { rideSubjectOf, workoutSummaryOf } from "./ride-subject";
import { selectBand } from "./select-band";
import { traceMarks, traceY } from "./trace-geometry";

const ID = "01940000-0000-7000-8000-000000000001";
const OTHER = "01940000-0000-7000-8000-000000000002";
const catalogContent = contentOf([[300, 60, 60]], { workoutVersionId: ID });
const engineContent = contentOf([[600, 80, 80]], { workoutVersionId: OTHER });

const preview = (name: string) => ({ name, description: `${name} desc` });
const source = {
  getVersion: (id: string) =>
    id === ID ? { version: { id }, preview: preview("Base"), content: catalogContent } : null,
  listPreviews: () => [{ versionId: OTHER, preview: preview("Listed only") }],
} as unknown as CatalogSource;
const ready: CatalogState = { kind: "ready", referenceOnly: false, source };
const engine = { content: engineContent } as EngineState;

describe("what the ride screen rides", () => {
  it.each([
    [
      "no parameter, nothing active",
      { routeVersionId: undefined, active: false, engine: null },
      null,
      "no-workout",
      null,
    ],
    ["a known id", { routeVersionId: ID, active: false, engine: null }, ID, "ready", "Base"],
    [
      "an id not in the catalog",
      { routeVersionId: "01940000-0000-7000-8000-00000000000f", active: false, engine: null },
      "01940000-0000-7000-8000-00000000000f",
      "not-found",
      null,
    ],
    [
      "an id that does not parse",
      { routeVersionId: "../../etc", active: false, engine: null },
      "../../etc",
      "not-found",
      null,
    ],
    [
      "a parameter that is not text",
      { routeVersionId: 42, active: false, engine: null },
      null,
      "no-workout",
      null,
    ],
    [
      "an active ride wins over the parameter",
      { routeVersionId: ID, active: true, engine },
      OTHER,
      "ready",
      "Listed only",
    ],
    [
      "no parameter takes the engine's workout",
      { routeVersionId: undefined, active: false, engine },
      OTHER,
      "not-found",
      "Listed only",
    ],
    [
      "an inactive engine leaves the parameter",
      { routeVersionId: ID, active: false, engine },
      ID,
      "ready",
      "Base",
    ],
  ] as const)("%s", (_name, input, versionId, screen, name) => {
    const subject = rideSubjectOf({ ...input, catalog: ready });
    expect(subject.versionId).toBe(versionId);
    expect(subject.screen).toBe(screen);
    expect(subject.name).toBe(name);
  });

  it("rides the engine's content while active, and finds nothing while the catalog loads", () => {
    expect(
      rideSubjectOf({ routeVersionId: ID, active: true, engine, catalog: ready }).content,
    ).toBe(engineContent);
    const loading = rideSubjectOf({
      routeVersionId: ID,
      active: false,
      engine: null,
      catalog: { kind: "loading" },
    });
    expect([loading.screen, loading.content]).toEqual(["not-found", null]);
  });

  it.each([
    [
      { name: "A", description: "B" },
      { name: "A", description: "B" },
    ],
    [
      { name: "A", description: null },
      { name: "A", description: "" },
    ],
    [
      { name: null, description: "B" },
      { name: "", description: "B" },
    ],
    [{ name: null, description: null }, null],
    [{ name: "", description: "" }, null],
  ])("summary of %o", (subject, summary) => {
    expect(workoutSummaryOf(subject)).toEqual(summary);
  });
});

const idle: RideStatus = { busy: false, failure: null, persistence: "idle", rideId: null };
function bandView(overrides: Partial<CockpitView>) {
  return {
    rideStatus: idle,
    seek: null,
    state: "riding",
    countdownSecondsLeft: null,
    transition: null,
    instruction: { text: "Cadencia alta", fresh: true },
    ...overrides,
  } as CockpitView;
}
const es = STRINGS["es-MX"];
const seek = (back: boolean) => ({ tick: 125, back, seconds: 30, interval: null });

describe("message band", () => {
  it.each([
    [
      "a failure first",
      { rideStatus: { ...idle, failure: "trainer" }, seek: seek(true) },
      { kind: "alert", text: es.cockpit.failures.trainer },
    ],
    [
      "a backward seek",
      { seek: seek(true), state: "no-ftp" },
      { kind: "alert", text: es.cockpit.seekBackNote("2:05") },
    ],
    ["a forward seek", { seek: seek(false) }, { kind: "notice", text: es.cockpit.seekForwardNote }],
    [
      "saving",
      { rideStatus: { ...idle, persistence: "saving" }, state: "ending" },
      { kind: "notice", text: es.cockpit.saving },
    ],
    ["no FTP", { state: "no-ftp" }, { kind: "notice", text: es.ftpHint }],
    [
      "a countdown",
      { state: "countdown", countdownSecondsLeft: 3 },
      { kind: "notice", text: "Prepárate · 3" },
    ],
    ["a countdown not running", { state: "countdown" }, { kind: "notice", text: "Prepárate" }],
    [
      "reconnecting",
      { state: "reconnecting" },
      { kind: "notice", text: es.cockpit.states.reconnecting },
    ],
    [
      "ending before a transition",
      { state: "ending", transition: { inSeconds: 4, deltaWatts: 20 } },
      { kind: "notice", text: es.cockpit.states.ending },
    ],
    [
      "a near transition",
      { transition: { inSeconds: 4, deltaWatts: -20 } },
      { kind: "transition", inSeconds: 4, deltaWatts: -20 },
    ],
    ["a fresh instruction", {}, { kind: "fresh", text: "Cadencia alta" }],
    [
      "an old instruction",
      { instruction: { text: "x", fresh: false } },
      { kind: "dim", text: "x" },
    ],
    ["no instruction", { instruction: { text: "", fresh: false } }, { kind: "dim", text: "" }],
  ] as const)("%s", (_name, overrides, band) => {
    expect(selectBand(bandView(overrides as Partial<CockpitView>), es)).toEqual(band);
  });
});

describe("power trace", () => {
  it.each([
    [0.15, 0],
    [0.5, 0],
    [0, 18.5],
    [-0.15, 37],
    [-1, 37],
  ])("value %f sits at y %f", (value, y) => {
    expect(traceY(value)).toBeCloseTo(y, 9);
  });

  it("places the newest value last and joins each value to the one before", () => {
    const marks = traceMarks([0.15, null, 0, -0.15]);
    expect(marks.map((m) => m.slot)).toEqual([56, 58, 59]);
    expect(marks[0]).toMatchObject({ top: 0, height: 3 });
    // After an empty slot a value starts on its own.
    expect(marks[1]).toMatchObject({ top: 18.5, height: 3 });
    expect(marks[2]).toMatchObject({ top: 18.5, height: 18.5 + 3 });
  });

  it("keeps only the last 60 values", () => {
    const marks = traceMarks(Array.from({ length: 70 }, () => 0));
    expect([marks.length, marks[0]!.slot]).toEqual([60, 0]);
  });
});

describe("the shell's ride questions", () => {
  it.each([
    ["nothing", null, { blocks: false, hides: false, start: true }],
    ["riding", "riding", { blocks: true, hides: true, start: false }],
    ["ending", "ending", { blocks: true, hides: true, start: false }],
    ["finalized", "finalized", { blocks: false, hides: false, start: false }],
  ] as const)("%s", (_name, state, expected) => {
    const store = state === null ? createCockpitStore() : rideIn(state).store;
    const ride = cockpitRidePredicates(store);
    expect({
      blocks: ride.blocksNavigation(),
      hides: ride.hidesTabBar(),
      start: ride.canShowRideStart(),
    }).toEqual(expected);
  });

  it("hears every store change", () => {
    const store = createCockpitStore();
    let heard = 0;
    const stop = cockpitRidePredicates(store).subscribe(() => heard++);
    store.setRideStatus({ busy: true });
    stop();
    store.setRideStatus({ busy: false });
    expect([heard, cockpitRidePredicates(store).blocksNavigation()]).toEqual([1, false]);
  });
});
