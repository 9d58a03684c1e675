// The `library` texts.
export const libraryEsMX = {
  filters: "Filtros",
  filtersDone: "Listo",
  showMatches: (count: number) =>
    count === 1 ? "Ver 1 entrenamiento" : `Ver ${count} entrenamientos`,
  duration: "Duración",
  sortBy: "Ordenar por",
  starterTitle: "Velandro Starter",
  starterSubtitle: "Entrenamientos para empezar",
  starterAction: "Ver colección",
  clearStarter: "Quitar Starter",
  starterActive: "Mostrando Starter",
  ftpChip: (watts: number) => `FTP ${watts} W`,
  noFtpChip: "Sin FTP",
  history: "Historial",
};

export const libraryEn: typeof libraryEsMX = {
  filters: "Filters",
  filtersDone: "Done",
  showMatches: (count: number) => (count === 1 ? "Show 1 workout" : `Show ${count} workouts`),
  duration: "Duration",
  sortBy: "Sort by",
  starterTitle: "Velandro Starter",
  starterSubtitle: "Workouts to get started",
  starterAction: "View collection",
  clearStarter: "Clear Starter",
  starterActive: "Showing Starter",
  ftpChip: (watts: number) => `FTP ${watts} W`,
  noFtpChip: "No FTP",
  history: "History",
};
