import { describe, expect, it } from "vitest";
import { DESKTOP_OVERRIDES } from "./desktop-overrides";
import { LEAF_PATHS } from "./leaf-paths.fixture";
import { DESKTOP_ONLY } from "./shared";
import { SHARED_EN, SHARED_ES_MX } from "./shared-dictionaries";
import { INTERFACE_LOCALES, STRINGS, withOverrides } from "./strings";
import { leafPaths, valueAt } from "./tree";

const NBSP = "\u00a0";

describe("dictionary shape", () => {
  it("has exactly the two locales", () => {
    expect(Object.keys(STRINGS).sort()).toEqual(["en", "es-MX"]);
  });

  it.each(INTERFACE_LOCALES)("%s holds exactly the fixed leaf paths with their kinds", (locale) => {
    expect(leafPaths(STRINGS[locale])).toEqual(LEAF_PATHS.map(([path, kind]) => [path, kind]));
  });

  it("counts 536 texts, 2 lists and 38 functions", () => {
    const kinds = leafPaths(STRINGS["es-MX"]).map(([, kind]) => kind);
    expect(kinds.filter((k) => k === "text")).toHaveLength(536);
    expect(kinds.filter((k) => k === "list")).toHaveLength(2);
    expect(kinds.filter((k) => k === "function")).toHaveLength(38);
  });

  it.each(INTERFACE_LOCALES)(
    "%s has no empty text and no leaf left without its wording",
    (locale) => {
      for (const [path, kind] of leafPaths(STRINGS[locale])) {
        const value = valueAt(STRINGS[locale], path);
        if (kind === "text") {
          expect(value, path).not.toBe(DESKTOP_ONLY);
          expect((value as string).trim(), path).not.toBe("");
          expect(value, path).toBe((value as string).trim());
        }
        if (kind === "list") {
          for (const item of value as string[]) expect(item.trim(), path).not.toBe("");
        }
      }
    },
  );

  it("lists the seven zones and five safety paragraphs in both locales", () => {
    expect(STRINGS["es-MX"].zones).toEqual([
      "Recuperación",
      "Resistencia",
      "Tempo",
      "Umbral",
      "VO2max",
      "Anaeróbico",
      "Neuromuscular",
    ]);
    expect(STRINGS.en.zones).toEqual([
      "Recovery",
      "Endurance",
      "Tempo",
      "Threshold",
      "VO2max",
      "Anaerobic",
      "Neuromuscular",
    ]);
    expect(STRINGS["es-MX"].settings.safety).toHaveLength(5);
    expect(STRINGS.en.settings.safety[1]).toBe(
      "Follow your trainer and bicycle manufacturers\u2019 instructions. Inspect and secure the bicycle and trainer before use.",
    );
  });
});

describe("desktop wording", () => {
  it("replaces exactly the sixteen leaves", () => {
    expect(DESKTOP_OVERRIDES).toHaveLength(16);
    expect(new Set(DESKTOP_OVERRIDES.map((o) => o.path)).size).toBe(16);
    for (const locale of INTERFACE_LOCALES) {
      const shared = locale === "en" ? SHARED_EN : SHARED_ES_MX;
      const overridden = new Set(DESKTOP_OVERRIDES.map((o) => o.path));
      for (const override of DESKTOP_OVERRIDES) {
        expect(valueAt(STRINGS[locale], override.path), override.path).toBe(override[locale]);
      }
      for (const [path] of leafPaths(shared)) {
        if (!overridden.has(path)) {
          expect(valueAt(STRINGS[locale], path), path).toBe(valueAt(shared, path));
        }
      }
    }
  });

  it("keeps a shared-only leaf nowhere but in the overridden paths", () => {
    for (const shared of [SHARED_ES_MX, SHARED_EN]) {
      const marked = leafPaths(shared)
        .filter(([path]) => valueAt(shared, path) === DESKTOP_ONLY)
        .map(([path]) => path);
      const overridden = DESKTOP_OVERRIDES.map((o) => o.path);
      for (const path of marked) expect(overridden).toContain(path);
    }
  });

  it("appends the browser note to the shared Apple relay text", () => {
    expect(STRINGS["es-MX"].auth.appleRelay).toBe(
      "Si ya tienes cuenta, usa el mismo correo. Ocultarlo con Apple puede crear otra cuenta. Se abrirá el navegador. Pulsa Esc para cancelar.",
    );
    expect(STRINGS.en.auth.appleRelay).toBe(
      "If you already have an account, use the same email. Hiding it with Apple may create another account. Your browser will open. Press Esc to cancel.",
    );
  });

  it("refuses an override that names no text leaf", () => {
    const bad = (path: string) => () =>
      withOverrides(SHARED_EN, [{ path, "es-MX": "x", en: "x" }], "en");
    expect(bad("results.nope.deeper")).toThrow("No dictionary group at results.nope.deeper");
    expect(bad("results.completion")).toThrow("No text leaf at results.completion");
    expect(bad("zones")).toThrow("No text leaf at zones");
  });

  it("keeps the typographic characters exactly", () => {
    expect(STRINGS.en.results.fitUnavailable).toBe("This ride\u2019s FIT file is unavailable.");
    expect(STRINGS["es-MX"].bands["<=30"]).toBe("≤30 min");
    expect(STRINGS.en.bands["31-60"]).toBe("31\u201360 min");
    expect(STRINGS["es-MX"].preflight.reasons["trainer-connecting"]).toBe(
      "Conectando trainer\u2026",
    );
    expect(STRINGS.en.preflight.statuses["optional-ok"]).toBe("Connected \u00b7 optional");
  });
});

describe("placeholders", () => {
  const CARRIERS: Record<string, string[]> = {
    "preflight.checksReady": ["{count}"],
    "preflight.firstTarget": ["{watts}"],
    "preflight.firstTargetTrainerless": ["{watts}"],
    "preflight.ftpValue": ["{watts}"],
    "preflight.connectLabel": ["{label}"],
    "preflight.trainerReady": ["{label}", "{min}", "{max}"],
    "preflight.powerRange": ["{min}", "{max}"],
    "preflight.battery": ["{percent}"],
    "preflight.storage": ["{required}", "{available}"],
    "preflight.storageAvailable": ["{available}", "{unit}"],
    "preflight.contentVerified": ["{name}"],
    "settings.storeFailed.corrupt": ["{document}"],
  };

  it.each(INTERFACE_LOCALES)(
    "%s carries exactly the named placeholders, and only there",
    (locale) => {
      for (const [path, kind] of leafPaths(STRINGS[locale])) {
        if (kind !== "text") continue;
        const found = ((valueAt(STRINGS[locale], path) as string).match(/\{[^}]*\}/g) ?? []).sort();
        expect(found, path).toEqual((CARRIERS[path] ?? []).slice().sort());
      }
    },
  );
});

describe("function entries", () => {
  const es = STRINGS["es-MX"];
  const en = STRINGS.en;
  const cases: [string, () => string, string][] = [
    ["home.rides 1 es", () => es.home.rides(1), "1 rodada"],
    ["home.rides 1 en", () => en.home.rides(1), "1 ride"],
    ["home.rides 0 es", () => es.home.rides(0), "0 rodadas"],
    ["home.rides 3 en", () => en.home.rides(3), "3 rides"],
    ["home.streak 1 es", () => es.home.streak(1), `Racha de 1${NBSP}semana`],
    ["home.streak 4 es", () => es.home.streak(4), `Racha de 4${NBSP}semanas`],
    ["home.streak 1 en", () => en.home.streak(1), "1-week streak"],
    ["home.streak 4 en", () => en.home.streak(4), "4-week streak"],
    ["library.showMatches 1 es", () => es.library.showMatches(1), "Ver 1 entrenamiento"],
    ["library.showMatches 0 en", () => en.library.showMatches(0), "Show 0 workouts"],
    ["library.ftpChip", () => en.library.ftpChip(250), "FTP 250 W"],
    ["generated.requestCount es", () => es.generated.requestCount(12, 500), "12 de 500 caracteres"],
    ["generated.requestCount en", () => en.generated.requestCount(12, 500), "12 of 500 characters"],
    ["units.watts", () => es.units.watts(200), `200${NBSP}W`],
    ["units.minutes", () => en.units.minutes(45), `45${NBSP}min`],
    ["units.percentFtp es", () => es.units.percentFtp(75), `75${NBSP}%${NBSP}FTP`],
    ["units.percentFtp en", () => en.units.percentFtp(75), `75%${NBSP}FTP`],
    [
      "units.percentWithWatts es",
      () => es.units.percentWithWatts(90, 180),
      `90${NBSP}% · 180${NBSP}W`,
    ],
    ["units.percentWithWatts en", () => en.units.percentWithWatts(90, 180), `90% · 180${NBSP}W`],
    ["units.beatsPerMinute", () => es.units.beatsPerMinute(140), `140${NBSP}bpm`],
    ["units.revolutionsPerMinute", () => en.units.revolutionsPerMinute(90), `90${NBSP}rpm`],
    ["cockpit.interval", () => es.cockpit.interval(2, 8), "Intervalo 2/8"],
    ["cockpit.cueTemplate", () => en.cockpit.cueTemplate(2, 8, "a", "b"), "Interval 2/8 · a · b"],
    [
      "confirm-resume",
      () => es.cockpit.controls["confirm-resume"]("3 s"),
      "Confirmar reanudación · 3 s",
    ],
    ["confirm-erg-on", () => en.cockpit.controls["confirm-erg-on"]("3 s"), "Confirm ERG on · 3 s"],
    ["confirm-seek", () => es.cockpit.controls["confirm-seek"]("12:00"), "Ir a 12:00"],
    ["resumeCountdown", () => es.cockpit.resumeCountdown(3), "Reanudando en 3 s\u2026"],
    ["ergOnCountdown", () => en.cockpit.ergOnCountdown(3), "ERG on in 3 s\u2026"],
    ["cockpit.intensity es", () => es.cockpit.intensity(105), "Intensidad 105 %"],
    ["cockpit.intensity en", () => en.cockpit.intensity(105), "Intensity 105%"],
    ["intervalOf", () => es.cockpit.intervalOf(1, 4), "Intervalo 1 de 4"],
    ["totalRemaining", () => en.cockpit.totalRemaining("5:00"), "Ends in 5:00"],
    ["changeIn", () => es.cockpit.changeIn(10), "En 10 s"],
    ["zone", () => es.cockpit.zone(2, "Resistencia"), "Z2 · Resistencia"],
    ["aboveTarget", () => es.cockpit.aboveTarget(15), "15 W por encima"],
    ["belowTarget", () => en.cockpit.belowTarget(15), "15 W below"],
    ["seekSkips", () => es.cockpit.seekSkips("2:00"), "saltas 2:00"],
    ["seekGoesBack", () => en.cockpit.seekGoesBack("2:00"), "go back 2:00"],
    [
      "seekBackNote",
      () => en.cockpit.seekBackNote("2:00"),
      "What you recorded after 2:00 is erased",
    ],
    ["results.completion es", () => es.results.completion(80), `80${NBSP}% completado`],
    ["results.completion en", () => en.results.completion(80), "80% complete"],
    [
      "results.ftpSuggestion",
      () => es.results.ftpSuggestion("230 W"),
      "Sugerencia de FTP: 230 W. Puedes ajustarla en Perfil.",
    ],
    ["history.row", () => en.history.row("a", "b", "c", "1:00"), "a, b, c, active time 1:00"],
    [
      "recoveryCodeSent",
      () => en.auth.recoveryCodeSent("r@x.mx"),
      "If you have an account, check r@x.mx for a code.",
    ],
    ["codeSent", () => es.auth.codeSent("r@x.mx"), "Escribe el código que recibiste en r@x.mx."],
    ["resendIn es", () => es.auth.resendIn(42), "Reenviar en 42 s"],
    ["resendIn en", () => en.auth.resendIn(42), "Resend in 42s"],
    ["forAccount", () => es.cloud.forAccount("r@x.mx"), "Cuenta: r@x.mx"],
    ["localOnly null", () => es.cloud.localOnly(null), "Solo en este dispositivo"],
    ["localOnly reason", () => en.cloud.localOnly("too short"), "Only on this device · too short"],
  ];
  it.each(cases)("%s", (_name, run, expected) => {
    expect(run()).toBe(expected);
  });

  const limits: [string, number | null, string, string][] = [
    [
      "generated",
      null,
      "Llegaste al límite de 10 diseños. Podrás diseñar otro más tarde.",
      "You reached the limit of 10 designs. You can design another later.",
    ],
    [
      "generated",
      0.5,
      "Llegaste al límite de 10 diseños. Podrás diseñar otro en menos de una hora.",
      "You reached the limit of 10 designs. You can design another in less than an hour.",
    ],
    [
      "generated",
      0,
      "Llegaste al límite de 10 diseños. Podrás diseñar otro en menos de una hora.",
      "You reached the limit of 10 designs. You can design another in less than an hour.",
    ],
    [
      "generated",
      1,
      "Llegaste al límite de 10 diseños. Podrás diseñar otro en 1 h.",
      "You reached the limit of 10 designs. You can design another in 1 h.",
    ],
    [
      "generated",
      3,
      "Llegaste al límite de 10 diseños. Podrás diseñar otro en 3 h.",
      "You reached the limit of 10 designs. You can design another in 3 h.",
    ],
    [
      "coach",
      null,
      "Llegaste al límite diario de 30 sesiones con el coach. Podrás hablar de nuevo mañana.",
      "You reached the daily limit of 30 coach sessions. You can talk again tomorrow.",
    ],
    [
      "coach",
      0.2,
      "Llegaste al límite diario de 30 sesiones con el coach. Podrás hablar de nuevo en menos de una hora.",
      "You reached the daily limit of 30 coach sessions. You can talk again in less than an hour.",
    ],
    [
      "coach",
      5,
      "Llegaste al límite diario de 30 sesiones con el coach. Podrás hablar de nuevo en 5 h.",
      "You reached the daily limit of 30 coach sessions. You can talk again in 5 h.",
    ],
  ];
  it.each(limits)("%s limit with %s hours", (which, hours, esText, enText) => {
    const pick = (d: typeof es) =>
      which === "generated" ? d.generated.errorLimit(hours) : d.coach.errors.limit(hours);
    expect(pick(es)).toBe(esText);
    expect(pick(en)).toBe(enText);
  });
});
