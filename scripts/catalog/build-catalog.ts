// The whole catalog from one seed: 12 starter sessions and 5,332 others, each a structured workout
// with its previews, bars and hashes, the starter collection, the names of earlier versions and the
// manifest hash. The built-in index and the backend's content rows are both cut from this one
// result, so they cannot drift apart.
import { createHash } from "node:crypto";
import { catalogManifestSha256 } from "../../domain/catalog/catalog-manifest";
import type { CatalogEntry } from "../../domain/catalog/catalog-entry";
import {
  STARTER_COLLECTION_ID,
  STARTER_COLLECTION_TITLE,
  type WorkoutCollection,
} from "../../domain/catalog/catalog-records";
import {
  plannedIntensityFactor,
  plannedTss,
  zoneFocus as zoneFocusOf,
} from "../../domain/content/planned-metrics";
import {
  computeContentHash,
  type FtpAssessmentProtocol,
  type RideContent,
  type TimedInstruction,
  type WorkoutSegment,
} from "../../domain/content/ride-content";
import { ftpPercentAt } from "../../domain/content/targets";
import type { ZoneFocus } from "../../domain/content/zones";
import { canonicalSha256 } from "../../domain/hashing/canonical-json";
import type {
  CatalogIndex,
  CatalogPreview,
  CatalogSession,
  IntervalMark,
} from "../../app/catalog/catalog-types";
import { seededRandom, uuidV7, type Random } from "./random";
import { workoutTexts } from "./texts";
import { planWorkout, type Focus, type WorkoutPlan } from "./workout-plans";

export const CATALOG_SEED = 20_260_106;
export const STARTER_COUNT = 12;
export const OTHER_COUNT = 5_332;
export const HISTORY_COUNT = 139;
export const BAR_COUNT = 32;

/** 2025-01-06T00:00:00Z: version ids count up from here, one minute apart. */
const BASE_MS = 1_736_121_600_000;

export const nodeSha256 = (text: string) => createHash("sha256").update(text, "utf8").digest("hex");

export interface ContentRow {
  readonly workout_version_id: string;
  readonly content_schema_version: number;
  readonly segments: readonly WorkoutSegment[];
  readonly timed_instructions: readonly TimedInstruction[] | null;
  readonly ftp_assessment_protocol: FtpAssessmentProtocol | null;
  readonly content_hash: string;
  readonly interval_data: readonly IntervalMark[];
}

export interface GeneratedCatalog {
  readonly index: CatalogIndex;
  readonly rows: readonly ContentRow[];
}

export const ZONE_OF_FOCUS: Readonly<Record<Focus, ZoneFocus | null>> = {
  recuperacion: 1,
  resistencia: 2,
  tempo: 3,
  umbral: 4,
  vo2: 5,
  anaerobico: 6,
  sprint: 7,
  test: null,
};

/** Focus weights (per thousand) and target lengths in minutes. */
const FOCUS_MIX: readonly (readonly [Focus, number, number, number])[] = [
  ["recuperacion", 100, 20, 60],
  ["resistencia", 220, 20, 240],
  ["tempo", 160, 30, 150],
  ["umbral", 200, 30, 120],
  ["vo2", 150, 30, 100],
  ["anaerobico", 80, 25, 75],
  ["sprint", 70, 25, 70],
  ["test", 20, 35, 45],
];

/** The starters: one gentle way into every focus, the ramp test and a long weekend ride. */
const STARTERS: readonly (readonly [Focus, number])[] = [
  ["recuperacion", 25],
  ["resistencia", 45],
  ["resistencia", 60],
  ["tempo", 60],
  ["umbral", 50],
  ["umbral", 65],
  ["vo2", 55],
  ["vo2", 70],
  ["anaerobico", 45],
  ["sprint", 40],
  ["test", 40],
  ["resistencia", 120],
];

function pickFocus(random: Random): [Focus, number] {
  let roll = random.int(0, 999);
  for (const [focus, weight, low, high] of FOCUS_MIX) {
    if (roll < weight) return [focus, random.int(low / 5, high / 5) * 5];
    roll -= weight;
  }
  return ["resistencia", 60];
}

interface Built {
  plan: WorkoutPlan;
  segments: WorkoutSegment[];
  intervals: IntervalMark[];
  cues: TimedInstruction[];
  protocol: FtpAssessmentProtocol | null;
  zoneFocus: ZoneFocus;
}

function build(plan: WorkoutPlan): Built {
  const segments: WorkoutSegment[] = [];
  const intervals: IntervalMark[] = [];
  const cues: TimedInstruction[] = [];
  let protocol: FtpAssessmentProtocol | null = null;
  let tick = 0;
  for (const block of plan.blocks) {
    const start = tick;
    for (const [durationSeconds, startFtpPercent, endFtpPercent] of block.steps) {
      segments.push({ startTick: tick, durationSeconds, startFtpPercent, endFtpPercent });
      tick += durationSeconds;
    }
    const first = block.steps[0]!;
    intervals.push({
      name: block.label,
      start,
      end: tick,
      startTarget: [first[1], first[2]],
      isFake: false,
      testInterval: block.test === true,
    });
    if (block.cue !== undefined) cues.push({ tickSeconds: start, text: block.cue });
    if (block.test === true) {
      protocol = {
        protocolVersion: 1,
        scoredIntervalStartTick: start,
        scoredIntervalEndTick: tick,
        rule: "ramp_75_best_rolling_60s",
      };
    }
  }
  return { plan, segments, intervals, cues, protocol, zoneFocus: zoneFocusOf({ segments }) };
}

/** Draws until the workout trains the zone its focus promises (the ramp test trains what it does). */
function designWorkout(random: Random, focus: Focus, minutes: number): Built {
  const wanted = ZONE_OF_FOCUS[focus];
  let built = build(planWorkout(random, focus, minutes * 60));
  for (let attempt = 1; attempt < 48 && wanted !== null && built.zoneFocus !== wanted; attempt++) {
    // A long filler or long recoveries can outweigh the work: shorten the session as draws fail.
    const shorter = Math.max(20, minutes - 10 * Math.floor(attempt / 8));
    built = build(planWorkout(random, focus, shorter * 60));
  }
  return built;
}

const round = (value: number, digits: number) => {
  const scale = 10 ** digits;
  return Math.round(value * scale) / scale;
};

function barsOf(content: { segments: readonly WorkoutSegment[] }, total: number): number[] {
  return Array.from({ length: BAR_COUNT }, (_, i) =>
    Math.round(ftpPercentAt(content, ((i + 0.5) * total) / BAR_COUNT)),
  );
}

interface Version {
  preview: CatalogPreview;
  session: CatalogSession;
  workoutId: string;
}

function version(
  built: Built,
  versionId: string,
  workoutId: string,
  isStarter: boolean,
  texts: { name: string; description: string },
  withCues: boolean,
): Version {
  const draft = {
    workoutVersionId: versionId,
    contentSchemaVersion: 1,
    segments: built.segments,
    ...(withCues && built.cues.length > 0 && { timedInstructions: built.cues }),
    ...(built.protocol !== null && { ftpAssessmentProtocol: built.protocol }),
  };
  const content: RideContent = { ...draft, contentHash: computeContentHash(draft, nodeSha256) };
  const total = built.segments.reduce((sum, s) => sum + s.durationSeconds, 0);
  const options = { ftpWatts: 100, intensityPercent: 100 };
  const preview: CatalogPreview = {
    versionId,
    preview: {
      name: texts.name,
      description: texts.description,
      contentLocale: "es",
      durationSeconds: total,
      plannedTss: round(plannedTss(content, options) ?? 0, 1),
      plannedIntensityFactor: round(plannedIntensityFactor(content, options) ?? 0, 3),
    },
    zoneFocus: built.zoneFocus,
    isStarter,
    bars: barsOf(content, total),
    contentHash: content.contentHash,
    intervalsHash: canonicalSha256(built.intervals, nodeSha256),
  };
  return { preview, session: { content, intervals: built.intervals }, workoutId };
}

function rowOf({ session }: Version): ContentRow {
  const { content } = session;
  return {
    workout_version_id: content.workoutVersionId,
    content_schema_version: content.contentSchemaVersion,
    segments: content.segments,
    timed_instructions: content.timedInstructions ?? null,
    ftp_assessment_protocol: content.ftpAssessmentProtocol ?? null,
    content_hash: content.contentHash,
    interval_data: session.intervals,
  };
}

export function buildCatalog(seed: number = CATALOG_SEED): GeneratedCatalog {
  const random = seededRandom(seed);
  const names = new Set<string>();
  const descriptions = new Set<string>();
  const versions: Version[] = [];
  const designs: [Focus, number, boolean][] = [
    ...STARTERS.map(([focus, minutes]): [Focus, number, boolean] => [focus, minutes, true]),
    ...Array.from({ length: OTHER_COUNT }, (): [Focus, number, boolean] => [
      ...pickFocus(random),
      false,
    ]),
  ];
  designs.forEach(([focus, minutes, isStarter], i) => {
    const built = designWorkout(random, focus, minutes);
    const total = built.segments.reduce((sum, s) => sum + s.durationSeconds, 0);
    const texts = workoutTexts(random, built.plan, total, names, descriptions, isStarter);
    const versionId = uuidV7(random, BASE_MS + i * 60_000);
    const workoutId = uuidV7(random, BASE_MS - 86_400_000 + i * 60_000);
    versions.push(
      version(built, versionId, workoutId, isStarter, texts, isStarter || random.chance(0.35)),
    );
  });

  const starters = versions.filter((v) => v.preview.isStarter);
  const collections: WorkoutCollection[] = [
    {
      id: STARTER_COLLECTION_ID,
      title: STARTER_COLLECTION_TITLE,
      items: starters.map((v) => v.workoutId),
    },
  ];

  // Earlier versions of some workouts: only their names remain, for old rides.
  const history: Record<string, string> = {};
  const revised = new Set<number>();
  while (revised.size < HISTORY_COUNT) revised.add(random.int(STARTER_COUNT, versions.length - 1));
  const revisedInOrder = [...revised].sort((a, b) => a - b);
  revisedInOrder.forEach((at, n) => {
    const id = uuidV7(random, BASE_MS - 2 * 86_400_000 + n * 60_000);
    history[id] = `${versions[at]!.preview.preview.name} (versión anterior)`;
  });

  const entries: CatalogEntry[] = versions.map((v, i) => ({
    workout: { id: v.workoutId, currentVersionId: v.preview.versionId, availability: "active" },
    version: {
      id: v.preview.versionId,
      catalogWorkoutId: v.workoutId,
      versionNumber: revised.has(i) ? 2 : 1,
      status: "published",
    },
    preview: v.preview.preview,
    zoneFocus: v.preview.zoneFocus,
    content: v.session.content,
  }));

  const index: CatalogIndex = {
    previews: versions.map((v) => v.preview),
    starterSessions: Object.fromEntries(starters.map((v) => [v.preview.versionId, v.session])),
    history,
    collections,
    manifestSha256: catalogManifestSha256(entries, collections, nodeSha256),
  };
  return { index, rows: versions.map(rowOf) };
}
