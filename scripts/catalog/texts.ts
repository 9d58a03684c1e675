// Spanish names and descriptions of catalog workouts, each told apart by its structure and the
// route it evokes; the caller keeps them unique.
import type { Random } from "./random";
import { formatSpan, type Focus, type WorkoutPlan } from "./workout-plans";

export const FOCUS_TITLES: Readonly<Record<Focus, readonly string[]>> = {
  recuperacion: [
    "Recuperación activa",
    "Rodaje regenerativo",
    "Piernas sueltas",
    "Pedaleo de descarga",
    "Vuelta a la calma",
  ],
  resistencia: [
    "Resistencia aeróbica",
    "Fondo",
    "Rodaje de base",
    "Kilómetros tranquilos",
    "Base aeróbica",
    "Ruta larga",
  ],
  tempo: ["Tempo", "Ritmo sostenido", "Tempo firme", "Crucero", "Ritmo de pelotón"],
  umbral: ["Umbral", "Contrarreloj", "Ritmo de umbral", "Puerto al umbral", "Esfuerzo sostenido"],
  vo2: [
    "VO2 máx",
    "Potencia aeróbica",
    "Intervalos cortos",
    "Ataques en subida",
    "Capacidad aeróbica",
  ],
  anaerobico: ["Anaeróbico", "Capacidad anaeróbica", "Cambios de ritmo", "Demarrajes", "Repechos"],
  sprint: ["Sprints", "Potencia máxima", "Llegada al sprint", "Explosividad", "Velocidad punta"],
  test: ["Test de FTP en rampa", "Evaluación de FTP", "Prueba de rampa"],
};

export const PLACES: readonly string[] = [
  "Navacerrada",
  "Lagos de Covadonga",
  "Sierra Nevada",
  "Peña Cabarga",
  "La Bola del Mundo",
  "Valdelinares",
  "Cotos",
  "El Morredero",
  "Montserrat",
  "Valle del Jerte",
  "Cañón del Sil",
  "Picos de Europa",
  "La Rioja",
  "Ribera del Duero",
  "Monfragüe",
  "Doñana",
  "La Alpujarra",
  "El Garraf",
  "Montseny",
  "Urkiola",
  "Jaizkibel",
  "Arrate",
  "Aitana",
  "El Teide",
  "Calar Alto",
  "Peñas Blancas",
  "Valle de Bravo",
  "Nevado de Toluca",
  "La Marquesa",
  "Cumbres de Monterrey",
  "Sierra Gorda",
  "Oaxaca",
  "Barranca del Cobre",
  "Popocatépetl",
  "Alto de Letras",
  "Alto de Patios",
  "Valle Sagrado",
  "Atacama",
  "Patagonia",
  "Mendoza",
  "Bariloche",
  "Cordillera Blanca",
  "Ruta de los Siete Lagos",
  "Quindío",
  "Antigua Guatemala",
  "Volcán Irazú",
  "Sierra Madre",
  "Somosierra",
  "Cerro Otto",
  "Peñalara",
  "La Covatilla",
  "El Gamoniteiro",
  "Ibañeta",
  "Coll de Rates",
  "Puig Major",
  "Sa Calobra",
  "Lluc",
  "Formentor",
  "Guadarrama",
  "Gredos",
  "Las Hurdes",
  "Montes de Toledo",
  "Sierra de Cazorla",
  "Mulhacén",
  "Hoces del Cabriel",
  "Albarracín",
  "Moncayo",
  "Ordesa",
  "Somport",
  "Larra-Belagua",
  "Tramuntana",
  "Ruta de la Plata",
  "Camino de Santiago",
  "Rías Baixas",
  "Finisterre",
  "El Ézaro",
  "El Hierro",
  "Timanfaya",
  "Sierra de la Demanda",
  "Valle del Baztán",
  "Urbasa",
  "Gorbea",
  "Ponga",
  "Somiedo",
  "Cabo de Gata",
  "Tabernas",
  "Tarifa",
  "Grazalema",
  "Ronda",
  "Sierra de Aracena",
  "Montes de Málaga",
  "Xorret de Catí",
  "Peña Escrita",
  "Añisclo",
  "Cañón del Río Lobos",
  "La Sanabria",
  "Valle del Tiétar",
  "Puerto de la Ragua",
  "Alto de El Fito",
  "Sierra de Guara",
  "Valle de Arán",
  "Bielsa",
  "Alto del Caracol",
  "La Montaña Palentina",
  "Peña Ubiña",
  "Cuenca",
  "Las Médulas",
  "Cerro de la Silla",
  "Tepoztlán",
  "Xalapa",
  "Taxco",
  "San Cristóbal de las Casas",
  "Villa de Leyva",
  "Cajamarca",
];

const INTROS: Readonly<Record<Focus, readonly string[]>> = {
  recuperacion: [
    "Una sesión suave para soltar las piernas tras días de carga.",
    "Pedaleo ligero para favorecer la recuperación sin sumar fatiga.",
    "Ideal para el día después de una sesión dura: cadencia cómoda y respiración tranquila.",
  ],
  resistencia: [
    "Trabajo aeróbico para construir la base que sostiene todo lo demás.",
    "Horas de calidad en zona 2 para mejorar la eficiencia y el uso de grasas.",
    "Rodaje constante que entrena la paciencia y el motor aeróbico.",
  ],
  tempo: [
    "Ritmo firme y sostenido, exigente pero siempre bajo control.",
    "Tempo para ganar resistencia muscular a ritmo de grupo rápido.",
    "Bloques largos justo por debajo del umbral para aguantar más en carrera.",
  ],
  umbral: [
    "Trabajo cerca del FTP para subir el techo de lo que puedes sostener.",
    "Intervalos de umbral que enseñan a gestionar el esfuerzo durante muchos minutos.",
    "Sesión clave para mejorar tu FTP con bloques exigentes y recuperaciones justas.",
  ],
  vo2: [
    "Esfuerzos por encima del umbral para ampliar tu consumo máximo de oxígeno.",
    "Intervalos duros de pocos minutos: respiración al límite y piernas firmes.",
    "Potencia aeróbica para responder a los ataques en las subidas.",
  ],
  anaerobico: [
    "Esfuerzos cortos e intensos para tolerar el ácido y recuperar rápido.",
    "Cambios de ritmo muy por encima del umbral, como en un final de etapa movido.",
    "Capacidad anaeróbica con recuperaciones largas para dar el máximo en cada repetición.",
  ],
  sprint: [
    "Sprints máximos con recuperación completa para ganar potencia neuromuscular.",
    "Arrancadas explosivas: cada sprint al máximo, cada pausa realmente suave.",
    "Velocidad punta para el último kilómetro, con descansos que permiten repetir la calidad.",
  ],
  test: [
    "Prueba de rampa para estimar tu FTP: escalones cada vez más duros hasta no poder más.",
    "Evaluación guiada de tu FTP con una rampa progresiva y un calentamiento completo.",
  ],
};

const CLOSINGS: readonly string[] = [
  "Imagina las rampas de {place}.",
  "Con el paisaje de {place} en la cabeza.",
  "Inspirada en las carreteras de {place}.",
  "Para soñar con {place} mientras pedaleas.",
  "Un homenaje a los puertos de {place}.",
];

function structureSentence(plan: WorkoutPlan, totalSeconds: number): string {
  const total = formatSpan(totalSeconds);
  if (plan.focus === "test") {
    return `Rampa desde el 75 % del FTP con escalones de ${formatSpan(plan.workSeconds)} que suben un 5 %; ${total} en total.`;
  }
  if (plan.reps <= 1 || plan.restSeconds === 0) {
    return `Bloque principal de ${plan.structure} alrededor del ${plan.workPercent} % del FTP; ${total} en total.`;
  }
  return `Serie principal ${plan.pattern === "bloques" || plan.pattern === "repeticiones" ? "" : `en ${plan.pattern} `}de ${plan.structure} al ${plan.workPercent} % del FTP con ${formatSpan(plan.restSeconds)} de recuperación; ${total} en total.`;
}

export interface WorkoutTexts {
  readonly name: string;
  readonly description: string;
}

/** Tries routes until both texts are new; the suffix keeps the rare leftover unique. */
export function workoutTexts(
  random: Random,
  plan: WorkoutPlan,
  totalSeconds: number,
  usedNames: Set<string>,
  usedDescriptions: Set<string>,
  isStarter = false,
): WorkoutTexts {
  const title = random.pick(FOCUS_TITLES[plan.focus]);
  const intro = random.pick(INTROS[plan.focus]);
  const structure = structureSentence(plan, totalSeconds);
  for (let attempt = 0; ; attempt++) {
    const place = random.pick(PLACES);
    const suffix = attempt < 40 ? "" : ` ${Math.floor(attempt / 40) + 1}`;
    const name = `${isStarter ? "Primeros pasos: " : ""}${title} ${plan.focus === "test" ? "" : plan.structure + " "}· ${place}${suffix}`;
    const closing = random.pick(CLOSINGS).replace("{place}", place);
    const description = `${intro} ${structure} ${closing}${suffix}`;
    if (!usedNames.has(name) && !usedDescriptions.has(description)) {
      usedNames.add(name);
      usedDescriptions.add(description);
      return { name, description };
    }
  }
}
