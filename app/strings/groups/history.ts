// The `history` texts.
export const historyEsMX = {
  title: "Historial",
  loading: "Cargando historial…",
  unreadable: "No se pudo leer tu historial.",
  retry: "Reintentar",
  empty: "Aún no tienes rodadas guardadas. Cuando termines una, aparecerá aquí.",
  cleanupPending:
    "Algunos archivos de rodadas que borraste siguen en este dispositivo; lo intentaremos de nuevo.",
  row: (first: string, second: string, third: string, activeTime: string) =>
    `${first}, ${second}, ${third}, tiempo activo ${activeTime}`,
};

export const historyEn: typeof historyEsMX = {
  title: "History",
  loading: "Loading history…",
  unreadable: "Your history couldn't be read.",
  retry: "Try again",
  empty: "No saved rides yet. When you finish one, it shows up here.",
  cleanupPending: "Some files of rides you deleted are still on this device; we'll try again.",
  row: (first: string, second: string, third: string, activeTime: string) =>
    `${first}, ${second}, ${third}, active time ${activeTime}`,
};
