// The page's application state as the background runtime and the pre-ride countdown read it.
//
// "active" means the page is visible; focus does not count. A rider who glances at another
// window during a countdown or a ride is still in front of the ride, so neither the countdown
// nor keep-awake should end for it. A hidden page (minimised, covered tab) is "background".
// Anything the source answers that is neither reads "inactive".
export type AppState = "active" | "background" | "inactive";
export type RuntimeSignal = "foregrounded" | "backgrounded";

export interface AppStatePort {
  current(): AppState;
  subscribe(listener: (state: AppState) => void): () => void;
}

/** Where the raw state comes from; swapped in tests, since a browser cannot fake visibility. */
export interface AppStateSource {
  read(): unknown;
  listen(onChange: () => void): () => void;
}

export function readAppState(raw: unknown): AppState {
  if (raw === "active" || raw === "visible") return "active";
  if (raw === "background" || raw === "hidden") return "background";
  return "inactive";
}

export function mapAppStateToRuntimeSignal(state: AppState): RuntimeSignal {
  return state === "active" ? "foregrounded" : "backgrounded";
}

export function documentAppStateSource(doc: Document = document): AppStateSource {
  return {
    read: () => doc.visibilityState,
    listen(onChange) {
      doc.addEventListener("visibilitychange", onChange);
      return () => doc.removeEventListener("visibilitychange", onChange);
    },
  };
}

let installedSource: AppStateSource | null = null;

export function setAppStateSource(source: AppStateSource | null): void {
  installedSource = source;
}

function portOver(source: AppStateSource): AppStatePort {
  return {
    current: () => readAppState(source.read()),
    subscribe(listener) {
      let last = readAppState(source.read());
      return source.listen(() => {
        const next = readAppState(source.read());
        if (next === last) return;
        last = next;
        listener(next);
      });
    },
  };
}

export async function createAppStatePort(source?: AppStateSource): Promise<AppStatePort> {
  return portOver(source ?? installedSource ?? documentAppStateSource());
}
