import { describe, expect, it } from "vitest";
import { contentOf } from "../../../domain/content/fixtures";
import { STRINGS } from "../../strings";
import {
  arrangeDock,
  type CockpitControl,
  type CockpitControlId,
  type CockpitIntent,
} from "../cockpit";
import { labelFor } from "./control-label";
import { secondaryTone } from "./control-dock";
import { dockIsNarrow } from "./dock-geometry";
import {
  actualBuckets,
  actualPercents,
  layoutProfileStrip,
  plannedProfile,
} from "./profile-strip-layout";
import {
  clampSeekTick,
  nudgeSeekTick,
  SEEK_NUDGE_SECONDS,
  SEEK_STEP_SECONDS,
  seekTickAt,
} from "./seek-position";
import { DOCK_STATES, rideIn, type DockState } from "./testing/dock-states";

const es = STRINGS["es-MX"].cockpit;
const en = STRINGS.en.cockpit;

const control = (
  id: CockpitControlId,
  intent: CockpitIntent = { kind: "requestEnd" },
  enabled = true,
): CockpitControl => ({ id, intent, enabled, primary: false });

describe("seek positions", () => {
  it("exports the step and the nudge", () => {
    expect([SEEK_STEP_SECONDS, SEEK_NUDGE_SECONDS]).toEqual([5, 30]);
  });

  it.each([
    ["a plain position", 100, 600, 3600, [], 600],
    ["rounded to the 5-second step", 101, 600, 3600, [], 605],
    ["a step start within 6 pixels wins", 100, 600, 3600, [630], 630],
    ["a step start 37 seconds away does not", 100, 600, 3600, [637], 600],
    ["the nearer of two starts", 100, 600, 3600, [570, 620], 620],
    ["of two equally near starts the later", 100, 600, 3600, [580, 620], 620],
    ["the end is the last tick", 600, 600, 3600, [], 3599],
    ["beyond the right edge clamps", 900, 600, 3600, [], 3599],
    ["beyond the left edge clamps", -50, 600, 3600, [], 0],
    ["a start at 0 near the left edge", 4, 600, 3600, [0, 1800], 0],
    ["a total of 1 gives nothing", 300, 600, 1, [], null],
    ["a width of 0 gives nothing", 0, 0, 3600, [], null],
    ["a negative width gives nothing", 10, -5, 3600, [], null],
  ])("%s", (_name, x, width, total, starts, tick) => {
    expect(seekTickAt(x, width, total, starts)).toBe(tick);
  });

  it.each([
    [3590, 1, 3600, 3599],
    [10, -1, 3600, 0],
    [600, 1, 3600, 630],
    [600, -1, 3600, 570],
  ] as const)("nudging %i by %i in %i seconds gives %i", (from, direction, total, to) => {
    expect(nudgeSeekTick(from, direction, total)).toBe(to);
  });

  it.each([
    [-3, 100, 0],
    [12.6, 100, 13],
    [100, 100, 99],
  ])("clamps %f into %i seconds as %i", (tick, total, clamped) => {
    expect(clampSeekTick(tick, total)).toBe(clamped);
  });
});

describe("control labels", () => {
  const seekTo = control("confirm-seek", { kind: "seekTo", tick: 754 });
  it.each([
    [
      "resume while counting down",
      control("resume"),
      250,
      2,
      "Reanudando en 2 s…",
      "Resuming in 2 s…",
    ],
    [
      "confirm-resume while counting down",
      control("confirm-resume"),
      250,
      2,
      "Reanudando en 2 s…",
      "Resuming in 2 s…",
    ],
    ["erg-on while counting down", control("erg-on"), 250, 3, "ERG on en 3 s…", "ERG on in 3 s…"],
    [
      "confirm-erg-on while counting down",
      control("confirm-erg-on"),
      null,
      3,
      "ERG on en 3 s…",
      "ERG on in 3 s…",
    ],
    ["pause ignores a countdown", control("pause"), 250, 3, "Pausar", "Pause"],
    [
      "confirm-resume with a target",
      control("confirm-resume"),
      250,
      null,
      "Confirmar reanudación · 250 W",
      "Confirm resume · 250 W",
    ],
    [
      "confirm-resume without a target",
      control("confirm-resume"),
      null,
      null,
      "Confirmar reanudación · —",
      "Confirm resume · —",
    ],
    [
      "confirm-erg-on with a target",
      control("confirm-erg-on"),
      180,
      null,
      "Confirmar ERG on · 180 W",
      "Confirm ERG on · 180 W",
    ],
    ["confirm-seek goes to its tick", seekTo, null, null, "Ir a 12:34", "Go to 12:34"],
    ["confirm-seek without a seek", control("confirm-seek"), null, null, "—", "—"],
    ["intensity down", control("intensity-down"), null, null, "Intensidad −5 %", "Intensity −5%"],
    [
      "save ended early",
      control("save-ended-early"),
      null,
      null,
      "Guardar antes de tiempo",
      "Save ended early",
    ],
  ])("%s", (_name, item, target, countdown, spanish, english) => {
    expect(labelFor(item, es, target, countdown)).toBe(spanish);
    expect(labelFor(item, en, target, countdown)).toBe(english);
  });
});

describe("narrow dock", () => {
  it.each([
    [703, true, 1, true],
    [768, true, 1, false],
    [767, true, 1, true],
    [351, false, 1, true],
    [352, false, 1, false],
    [400, false, 1.2, true],
    [360, false, 0.8, false],
  ])("width %i inline %s at font scale %f is narrow: %s", (width, inline, scale, narrow) => {
    expect(dockIsNarrow(width, inline, scale)).toBe(narrow);
  });
});

describe("secondary tones", () => {
  it.each([
    ["discard", control("discard"), null, "danger"],
    ["a backward seek", control("confirm-seek"), { back: true }, "danger"],
    ["a forward seek", control("confirm-seek"), { back: false }, "accent"],
    ["end", control("end"), null, "warning"],
    ["confirm-erg-on", control("confirm-erg-on"), null, "accent"],
    ["continue", control("continue"), null, "text"],
    ["cancel-seek", control("cancel-seek"), { back: true }, "text"],
  ] as const)("%s", (_name, item, seek, tone) => {
    const full = seek === null ? null : { ...seek, tick: 0, seconds: 0, interval: null };
    expect(secondaryTone(item, full)).toBe(tone);
  });
});

describe("the dock's rows in each ride state", () => {
  type Rows = [
    tuning: string | null,
    secondary: string,
    back: string,
    main: string,
    forward: string,
  ];
  const table: Record<DockState, [state: string, countdown: number | null, rows: Rows | null]> = {
    preflight: ["preflight", null, [null, "", "", "start", ""]],
    countdown: ["countdown", 8, null],
    riding: [
      "riding",
      null,
      ["intensity-down intensity-up erg-off", "", "rewind-interval", "pause", "skip-interval"],
    ],
    "riding-trainerless": [
      "riding",
      null,
      ["intensity-down intensity-up -", "", "rewind-interval", "pause", "skip-interval"],
    ],
    "erg-off": ["erg-off", null, ["- - erg-on", "", "rewind-interval", "pause", "skip-interval"]],
    "erg-on-countdown": [
      "erg-off",
      3,
      ["- - erg-on", "", "rewind-interval", "pause", "skip-interval"],
    ],
    paused: ["paused", null, [null, "end", "", "resume", ""]],
    "confirm-resume": ["paused", null, [null, "end", "", "confirm-resume", ""]],
    "resume-countdown": ["paused", 3, [null, "end", "", "resume", ""]],
    reconnecting: ["reconnecting", null, [null, "end", "", "resume", ""]],
    "seek-back": [
      "riding",
      null,
      [null, "cancel-seek confirm-seek", "rewind-interval", "pause", "skip-interval"],
    ],
    "seek-forward": [
      "riding",
      null,
      [null, "cancel-seek confirm-seek", "rewind-interval", "pause", "skip-interval"],
    ],
    ending: ["ending", null, [null, "continue discard", "", "save-ended-early", ""]],
    finalized: ["finalized", null, null],
  };

  it.each(DOCK_STATES)("%s", (name) => {
    const view = rideIn(name).view();
    const [state, countdown, rows] = table[name];
    expect(view.state).toBe(state);
    expect(view.countdownSecondsLeft).toBe(countdown);
    if (rows === null) return expect(view.controls).toEqual([]);
    const arranged = arrangeDock(view.controls);
    const id = (item: CockpitControl | null) => item?.id ?? "";
    const tuning = arranged.tuning && [
      arranged.tuning.down,
      arranged.tuning.up,
      arranged.tuning.erg,
    ];
    expect([
      tuning && tuning.map((item) => item?.id ?? "-").join(" "),
      arranged.secondary.map(id).join(" "),
      id(arranged.back),
      id(arranged.main),
      id(arranged.forward),
    ]).toEqual(rows);
  });

  it("labels the countdowns and confirmations of real rides", () => {
    const label = (name: DockState, id: CockpitControlId) => {
      const view = rideIn(name).view();
      const item = view.controls.find((entry) => entry.id === id)!;
      return labelFor(item, es, view.confirmationTargetWatts, view.countdownSecondsLeft);
    };
    expect(label("erg-on-countdown", "erg-on")).toBe("ERG on en 3 s…");
    expect(label("resume-countdown", "resume")).toBe("Reanudando en 3 s…");
    expect(label("confirm-resume", "confirm-resume")).toBe("Confirmar reanudación · 100 W");
    expect(label("seek-back", "confirm-seek")).toBe("Ir a 0:10");
  });
});

describe("profile strip layout", () => {
  // 60 s at 50 %, 60 s at 150 %, 60 s at 100 %: 180 one-second buckets become 90 of two.
  const content = contentOf([
    [60, 50, 50],
    [60, 150, 150],
    [60, 100, 100],
  ]);
  const planned = plannedProfile(content);

  it("buckets the plan once per content", () => {
    expect(planned.totalSeconds).toBe(180);
    expect(planned.buckets).toHaveLength(90);
  });

  it("scales bars to the largest of 100, the plan and the ridden power", () => {
    const layout = layoutProfileStrip({
      planned,
      actual: [],
      elapsedSeconds: 0,
      seek: null,
      height: 72,
    });
    expect(layout.maximum).toBe(150);
    expect(layout.bars[0]!.plannedHeight).toBeCloseTo(24);
    expect(layout.bars[40]!.plannedHeight).toBeCloseTo(72);
    expect(layout.ftpLineHeight).toBeCloseTo(48);
    expect(layout.ftpLabelBottom).toBeCloseTo(41);
    const strong = layoutProfileStrip({
      planned,
      actual: actualBuckets(planned, [300]),
      elapsedSeconds: 0,
      seek: null,
      height: 72,
    });
    expect(strong.maximum).toBe(300);
    expect(strong.bars[0]!.actualHeight).toBeCloseTo(72);
    expect(strong.ftpLabelBottom).toBeCloseTo(17);
  });

  it("keeps the FTP label inside a low chart", () => {
    const flat = plannedProfile(contentOf([[60, 50, 50]]));
    expect(
      layoutProfileStrip({ planned: flat, actual: [], elapsedSeconds: 0, seek: null, height: 48 })
        .ftpLabelBottom,
    ).toBe(34);
  });

  it("never draws a bar below 2 pixels", () => {
    const rest = plannedProfile(
      contentOf([
        [60, 0, 0],
        [60, 100, 100],
      ]),
    );
    const layout = layoutProfileStrip({
      planned: rest,
      actual: actualBuckets(rest, [0]),
      elapsedSeconds: 0,
      seek: null,
      height: 48,
    });
    expect(layout.bars[0]!.plannedHeight).toBe(2);
    expect(layout.bars[0]!.actualHeight).toBe(2);
  });

  it("dims the buckets before the cursor bucket", () => {
    const layout = layoutProfileStrip({
      planned,
      actual: [],
      elapsedSeconds: 41,
      seek: null,
      height: 72,
    });
    expect(layout.bars.map((bar) => bar.past).lastIndexOf(true)).toBe(19);
    expect(layout.progress).toBeCloseTo(41 / 180);
  });

  it("colours each bucket by its zone", () => {
    const layout = layoutProfileStrip({
      planned,
      actual: [],
      elapsedSeconds: 0,
      seek: null,
      height: 72,
    });
    expect([layout.bars[0]!.zone, layout.bars[40]!.zone, layout.bars[80]!.zone]).toEqual([0, 5, 3]);
  });

  it.each([
    ["backward", { tick: 30, back: true }, { fraction: 30 / 180, back: true }],
    ["forward", { tick: 90, back: false }, { fraction: 0.5, back: false }],
    ["past the end", { tick: 500, back: false }, { fraction: 1, back: false }],
  ])("places a %s seek", (_name, seek, placed) => {
    expect(
      layoutProfileStrip({ planned, actual: [], elapsedSeconds: 60, seek, height: 72 }).seek,
    ).toEqual(placed);
  });

  it("lays the ridden seconds over the plan's buckets", () => {
    const buckets = actualBuckets(planned, [80, 120, null, 90, null, null]);
    expect(buckets).toHaveLength(90);
    expect(buckets.slice(0, 4)).toEqual([120, 90, null, null]);
  });

  it.each([
    ["nothing before the first version", [200, 100], 0, 200, []],
    ["percent of FTP", [200, 100], 3, 200, [100, 50]],
    ["a missing entry", [null, 100], 3, 200, [null, 50]],
    ["no FTP", [200, 100], 3, null, [null, null]],
  ])("ridden power: %s", (_name, watts, version, ftp, percents) => {
    expect(actualPercents(watts, version, ftp)).toEqual(percents);
  });
});
