// Structured workouts for the catalog: a warm-up, a main set shaped by the workout's focus, an
// optional endurance filler for long sessions, and a cool-down. Every target is a whole percent of
// FTP and every segment a whole number of seconds.
import type { Random } from "./random";

export type Focus =
  "recuperacion" | "resistencia" | "tempo" | "umbral" | "vo2" | "anaerobico" | "sprint" | "test";

/** [durationSeconds, startFtpPercent, endFtpPercent]. */
export type Step = readonly [number, number, number];

export interface Block {
  readonly label: string;
  readonly steps: readonly Step[];
  readonly work: boolean;
  readonly test?: boolean;
  readonly cue?: string;
}

export interface WorkoutPlan {
  readonly focus: Focus;
  /** A short pattern word for names and descriptions ("pirámide", "over-under", …). */
  readonly pattern: string;
  /** The main set in a few characters: "4×8 min", "90 min". */
  readonly structure: string;
  readonly workPercent: number;
  readonly reps: number;
  readonly workSeconds: number;
  readonly restSeconds: number;
  readonly blocks: readonly Block[];
}

const MIN = 60;

export function formatSpan(seconds: number): string {
  if (seconds < MIN) return `${seconds} s`;
  if (seconds % MIN === 0) return `${seconds / MIN} min`;
  return `${Math.floor(seconds / MIN)} min ${seconds % MIN} s`;
}

function warmUp(random: Random, gentle: boolean): Block[] {
  if (gentle) {
    return [
      {
        label: "Calentamiento",
        steps: [[random.int(6, 10) * MIN, 40, random.int(50, 54)]],
        work: false,
      },
    ];
  }
  const blocks: Block[] = [
    {
      label: "Calentamiento",
      steps: [
        [random.int(5, 9) * MIN, random.int(42, 48), random.int(62, 66)],
        [random.int(2, 4) * MIN, random.int(66, 68), random.int(70, 74)],
      ],
      work: false,
    },
  ];
  if (random.chance(0.4)) {
    const openers: Step[] = [];
    const count = random.int(2, 3);
    for (let i = 0; i < count; i++) openers.push([30, random.int(100, 110), 0], [60, 55, 55]);
    blocks.push({
      label: "Activación",
      steps: openers.map(([d, s, e]) => [d, s, e === 0 ? s : e] as Step),
      work: false,
    });
  }
  return blocks;
}

function coolDown(random: Random): Block {
  return {
    label: "Enfriamiento",
    steps: [[random.int(5, 10) * MIN, random.int(55, 62), 40]],
    work: false,
    cue: "Enfriamiento: suelta las piernas y respira hondo",
  };
}

function steady(seconds: number, percent: number): Step {
  return [seconds, percent, percent];
}

interface MainSet {
  pattern: string;
  structure: string;
  workPercent: number;
  reps: number;
  workSeconds: number;
  restSeconds: number;
  blocks: Block[];
}

function repeats(
  label: string,
  reps: number,
  work: Step,
  rest: Step | null,
  cue: (n: number) => string,
): Block[] {
  const blocks: Block[] = [];
  for (let n = 1; n <= reps; n++) {
    blocks.push({ label: `${label} ${n}`, steps: [work], work: true, cue: cue(n) });
    if (rest !== null && n < reps)
      blocks.push({ label: "Recuperación", steps: [rest], work: false });
  }
  return blocks;
}

function recoveryMain(random: Random, seconds: number): MainSet {
  const blocks: Block[] = [];
  const pattern = random.pick(["continuo", "cadencia"]);
  let left = seconds;
  let n = 1;
  while (left >= 3 * MIN) {
    const span = Math.min(left, random.int(4, 8) * MIN);
    const percent = pattern === "cadencia" && n % 2 === 0 ? random.int(50, 53) : random.int(44, 49);
    blocks.push({
      label: pattern === "cadencia" && n % 2 === 0 ? `Cadencia alta ${n / 2}` : "Pedaleo suave",
      steps: [steady(span, percent)],
      work: false,
      ...(pattern === "cadencia" && n % 2 === 0 && { cue: "Sube la cadencia sin subir la fuerza" }),
    });
    left -= span;
    n++;
  }
  return {
    pattern,
    structure: formatSpan(seconds - left),
    workPercent: 47,
    reps: 1,
    workSeconds: seconds - left,
    restSeconds: 0,
    blocks,
  };
}

function enduranceMain(random: Random, seconds: number): MainSet {
  const pattern = random.pick(["continuo", "ondulado", "progresivo"]);
  const base = random.int(62, 68);
  const blocks: Block[] = [];
  const span = random.int(10, 20) * MIN;
  const count = Math.max(1, Math.round(seconds / span));
  for (let n = 1; n <= count; n++) {
    const percent =
      pattern === "ondulado"
        ? base + (n % 2 === 0 ? random.int(4, 6) : 0)
        : pattern === "progresivo"
          ? Math.min(74, base + Math.floor(((n - 1) * 8) / Math.max(1, count - 1)))
          : base;
    blocks.push({
      label: `Bloque ${n}`,
      steps: [steady(span, percent)],
      work: true,
      cue: `Bloque ${n} de ${count}: ritmo constante al ${percent} %`,
    });
  }
  return {
    pattern,
    structure: formatSpan(count * span),
    workPercent: base,
    reps: count,
    workSeconds: span,
    restSeconds: 0,
    blocks,
  };
}

function tempoMain(random: Random, seconds: number): MainSet {
  const pattern = random.pick(["bloques", "continuo", "progresivo"]);
  const percent = random.int(77, 87);
  if (pattern === "continuo") {
    const span = Math.max(20, Math.min(60, Math.round(seconds / MIN / 5) * 5)) * MIN;
    return {
      pattern,
      structure: formatSpan(span),
      workPercent: percent,
      reps: 1,
      workSeconds: span,
      restSeconds: 0,
      blocks: [
        {
          label: "Tempo",
          steps: [steady(span, percent)],
          work: true,
          cue: `Tempo continuo al ${percent} %: firme pero con control`,
        },
      ],
    };
  }
  const work = random.int(10, 25) * MIN;
  const rest = random.int(3, 5) * MIN;
  const reps = Math.max(2, Math.min(5, Math.floor((seconds + rest) / (work + rest))));
  const step = pattern === "progresivo" ? 3 : 0;
  const blocks: Block[] = [];
  for (let n = 1; n <= reps; n++) {
    const p = Math.min(88, percent - step + step * (n - 1));
    blocks.push({
      label: `Tempo ${n}`,
      steps: [steady(work, p)],
      work: true,
      cue: `Bloque ${n} de ${reps}: ${formatSpan(work)} al ${p} %`,
    });
    if (n < reps) blocks.push({ label: "Recuperación", steps: [steady(rest, 55)], work: false });
  }
  return {
    pattern,
    structure: `${reps}×${formatSpan(work)}`,
    workPercent: percent,
    reps,
    workSeconds: work,
    restSeconds: rest,
    blocks,
  };
}

function thresholdMain(random: Random, seconds: number): MainSet {
  const pattern = random.pick(["bloques", "over-under", "escalera", "sweet spot"]);
  if (pattern === "over-under") {
    const under = random.int(93, 97);
    const over = random.int(106, 110);
    const pairs = random.int(3, 4);
    const work = pairs * 3 * MIN;
    const rest = random.int(4, 6) * MIN;
    const reps = Math.max(2, Math.min(4, Math.floor((seconds + rest) / (work + rest))));
    const blocks: Block[] = [];
    for (let n = 1; n <= reps; n++) {
      const steps: Step[] = [];
      for (let i = 0; i < pairs; i++) steps.push(steady(2 * MIN, under), steady(MIN, over));
      blocks.push({
        label: `Over-under ${n}`,
        steps,
        work: true,
        cue: `Serie ${n} de ${reps}: 2 min al ${under} % y 1 min al ${over} %`,
      });
      if (n < reps) blocks.push({ label: "Recuperación", steps: [steady(rest, 50)], work: false });
    }
    return {
      pattern,
      structure: `${reps}×${formatSpan(work)}`,
      workPercent: under,
      reps,
      workSeconds: work,
      restSeconds: rest,
      blocks,
    };
  }
  if (pattern === "escalera") {
    const percent = random.int(94, 100);
    const spans = random.pick([
      [5, 8, 10],
      [6, 8, 10, 12],
      [4, 6, 8, 10],
      [8, 10, 12],
    ]);
    const rest = random.int(3, 5) * MIN;
    const blocks: Block[] = [];
    spans.forEach((minutes, i) => {
      blocks.push({
        label: `Peldaño ${i + 1}`,
        steps: [steady(minutes * MIN, percent)],
        work: true,
        cue: `Peldaño ${i + 1}: ${minutes} min al ${percent} %`,
      });
      if (i < spans.length - 1)
        blocks.push({ label: "Recuperación", steps: [steady(rest, 52)], work: false });
    });
    return {
      pattern,
      structure: spans.join("-") + " min",
      workPercent: percent,
      reps: spans.length,
      workSeconds: spans[0]! * MIN,
      restSeconds: rest,
      blocks,
    };
  }
  const percent = pattern === "sweet spot" ? random.int(91, 94) : random.int(95, 104);
  const work = random.int(pattern === "sweet spot" ? 10 : 6, 20) * MIN;
  const rest = random.int(3, 6) * MIN;
  const reps = Math.max(2, Math.min(5, Math.floor((seconds + rest) / (work + rest))));
  return {
    pattern,
    structure: `${reps}×${formatSpan(work)}`,
    workPercent: percent,
    reps,
    workSeconds: work,
    restSeconds: rest,
    blocks: repeats(
      "Intervalo",
      reps,
      steady(work, percent),
      steady(rest, 50),
      (n) => `Intervalo ${n} de ${reps}: ${formatSpan(work)} al ${percent} %`,
    ),
  };
}

function vo2Main(random: Random, seconds: number): MainSet {
  const pattern = random.pick(["repeticiones", "pirámide", "30/15"]);
  if (pattern === "pirámide") {
    const percent = random.int(108, 116);
    const minutes = random.pick([
      [1, 2, 3, 4, 3, 2, 1],
      [2, 3, 4, 3, 2],
      [1, 2, 3, 2, 1],
      [2, 3, 4, 5, 4, 3, 2],
    ]);
    const blocks: Block[] = [];
    minutes.forEach((m, i) => {
      blocks.push({
        label: `Escalón ${i + 1}`,
        steps: [steady(m * MIN, percent)],
        work: true,
        cue: `${m} min al ${percent} %`,
      });
      if (i < minutes.length - 1)
        blocks.push({ label: "Recuperación", steps: [steady(m * MIN, 50)], work: false });
    });
    return {
      pattern,
      structure: minutes.join("-") + " min",
      workPercent: percent,
      reps: minutes.length,
      workSeconds: minutes[0]! * MIN,
      restSeconds: minutes[0]! * MIN,
      blocks,
    };
  }
  if (pattern === "30/15") {
    const percent = random.int(115, 120);
    const per = random.int(9, 13);
    const sets = Math.max(2, Math.min(3, Math.round(seconds / (15 * MIN))));
    const blocks: Block[] = [];
    for (let n = 1; n <= sets; n++) {
      const steps: Step[] = [];
      for (let i = 0; i < per; i++) steps.push(steady(30, percent), steady(15, 60));
      blocks.push({
        label: `Serie ${n}`,
        steps,
        work: true,
        cue: `Serie ${n} de ${sets}: ${per} repeticiones de 30 s al ${percent} %`,
      });
      if (n < sets)
        blocks.push({ label: "Recuperación", steps: [steady(5 * MIN, 50)], work: false });
    }
    return {
      pattern,
      structure: `${sets}×${per}×30/15 s`,
      workPercent: percent,
      reps: sets,
      workSeconds: per * 45,
      restSeconds: 5 * MIN,
      blocks,
    };
  }
  const percent = random.int(108, 120);
  const work = random.pick([120, 150, 180, 210, 240, 300]);
  const rest = Math.round((work * random.int(8, 10)) / 10 / 15) * 15;
  const reps = Math.max(4, Math.min(8, Math.floor((seconds + rest) / (work + rest))));
  return {
    pattern,
    structure: `${reps}×${formatSpan(work)}`,
    workPercent: percent,
    reps,
    workSeconds: work,
    restSeconds: rest,
    blocks: repeats(
      "Intervalo",
      reps,
      steady(work, percent),
      steady(rest, 50),
      (n) => `Intervalo ${n} de ${reps}: ${formatSpan(work)} al ${percent} %`,
    ),
  };
}

function anaerobicMain(random: Random, seconds: number): MainSet {
  const percent = random.int(125, 150);
  const work = random.pick([30, 40, 45, 60, 75, 90]);
  const rest = random.int(8, 16) * 15;
  const reps = Math.max(6, Math.min(12, Math.floor((seconds + rest) / (work + rest))));
  return {
    pattern: random.pick(["repeticiones", "explosivo"]),
    structure: `${reps}×${formatSpan(work)}`,
    workPercent: percent,
    reps,
    workSeconds: work,
    restSeconds: rest,
    blocks: repeats(
      "Esfuerzo",
      reps,
      steady(work, percent),
      steady(rest, random.int(44, 50)),
      (n) => `Esfuerzo ${n} de ${reps}: ${work} s al ${percent} %`,
    ),
  };
}

function sprintMain(random: Random, seconds: number): MainSet {
  const percent = random.int(160, 250);
  const work = random.pick([8, 10, 12, 15, 20]);
  const rest = random.int(8, 20) * 15;
  const reps = Math.max(6, Math.min(12, Math.floor((seconds + rest) / (work + rest))));
  return {
    pattern: random.pick(["sprints", "arrancadas"]),
    structure: `${reps}×${work} s`,
    workPercent: percent,
    reps,
    workSeconds: work,
    restSeconds: rest,
    blocks: repeats(
      "Sprint",
      reps,
      steady(work, percent),
      steady(rest, random.int(42, 48)),
      (n) => `Sprint ${n} de ${reps}: máximo durante ${work} s`,
    ),
  };
}

function testMain(random: Random): MainSet {
  const stepSeconds = random.pick([60, 60, 90]);
  const steps: Step[] = [];
  for (let p = 75; p <= 150; p += 5) steps.push(steady(stepSeconds, p));
  return {
    pattern: "rampa",
    structure: `rampa de ${formatSpan(stepSeconds)} por escalón`,
    workPercent: 75,
    reps: steps.length,
    workSeconds: stepSeconds,
    restSeconds: 0,
    blocks: [
      { label: "Previa al test", steps: [steady(5 * MIN, 50)], work: false },
      {
        label: "Rampa de test",
        steps,
        work: true,
        test: true,
        cue: "Empieza la rampa: aguanta cada escalón hasta que no puedas más",
      },
    ],
  };
}

const MAIN_SETS: Readonly<Record<Exclude<Focus, "test">, (r: Random, s: number) => MainSet>> = {
  recuperacion: recoveryMain,
  resistencia: enduranceMain,
  tempo: tempoMain,
  umbral: thresholdMain,
  vo2: vo2Main,
  anaerobico: anaerobicMain,
  sprint: sprintMain,
};

const blockSeconds = (block: Block) => block.steps.reduce((sum, [d]) => sum + d, 0);

/** A workout of the focus near the target length (the set's own shape can make it differ). */
export function planWorkout(random: Random, focus: Focus, targetSeconds: number): WorkoutPlan {
  const gentle = focus === "recuperacion" || focus === "sprint" || focus === "anaerobico";
  const start = warmUp(random, gentle);
  const end = coolDown(random);
  const edges = [...start, end].reduce((sum, b) => sum + blockSeconds(b), 0);
  const main =
    focus === "test"
      ? testMain(random)
      : MAIN_SETS[focus](random, Math.max(10 * MIN, targetSeconds - edges));
  const blocks: Block[] = [...start, ...main.blocks];
  const used = edges + main.blocks.reduce((sum, b) => sum + blockSeconds(b), 0);
  const filler = targetSeconds - used;
  if (!gentle && focus !== "test" && filler >= 15 * MIN) {
    const percent = random.int(60, 68);
    blocks.push({
      label: "Resistencia",
      steps: [steady(Math.round(filler / MIN) * MIN, percent)],
      work: false,
      cue: `Rodaje de resistencia al ${percent} % hasta el final`,
    });
  }
  blocks.push(end);
  return { focus, ...main, blocks };
}
