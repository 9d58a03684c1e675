// The catalog source: the built-in index, the per-account session cache, downloads, composition
// with generated workouts, and search.
export {
  getCatalog,
  getMemoizedCatalog,
  setCatalogCacheProvider,
  createCatalogMemo,
  decodeCatalogIndex,
  UNAVAILABLE_CATALOG,
} from "./catalog-loader";
export {
  CATALOG_ERRORS,
  CATALOG_SNAPSHOT_REVISION,
  type CatalogIndex,
  type CatalogPreview,
  type CatalogSession,
  type CatalogSource,
  type CatalogState,
  type HistoricalVersion,
  type IntervalMark,
  type SessionCache,
  type SessionCacheProvider,
  type WorkoutDetail,
} from "./catalog-types";
export { composeCatalogSource, composeCatalogState, generatedWorkoutDetail } from "./compose";
export { currentCatalog, initialCatalogState, useCatalog } from "./current-catalog";
export {
  currentSessionCache,
  setSessionCacheEnvironment,
  type BoundAccountSession,
  type SessionCacheEnvironment,
} from "./current-session-cache";
export {
  CATALOG_DOWNLOAD_COLUMNS,
  CATALOG_DOWNLOAD_TIMEOUT_MS,
  downloadCatalogSession,
  type CatalogBackendClient,
  type CatalogRowsRequest,
} from "./download-session";
export {
  currentGeneratedWorkouts,
  NO_GENERATED_WORKOUTS,
  setGeneratedWorkoutsProvider,
  subscribeGeneratedWorkouts,
  type GeneratedWorkoutsProvider,
  type GeneratedWorkoutsSnapshot,
  type StoredGeneratedWorkout,
} from "./generated-workouts";
export { indexedSource, MAX_PREVIEW_BARS } from "./indexed-source";
export {
  PARTIAL_FILE_SUFFIX,
  sessionCacheFiles,
  sessionCacheFolder,
  sessionCachePath,
} from "./cache-files";
export {
  createSessionCache,
  SESSIONS_IN_MEMORY,
  SESSION_FILE_SUFFIX,
  type SessionCachePorts,
} from "./session-cache";
export {
  DURATION_BANDS,
  durationBand,
  filterPreviews,
  normalizeForSearch,
  sortPreviews,
  type DurationBand,
  type PreviewFilter,
  type SortMode,
} from "./search";
export { verifiedDetail } from "./verified-detail";
