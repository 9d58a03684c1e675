// The control dock, the console's shelf and the profile strip in the ride scope, over a real
// engine ride in the state the query names (`state=riding`). Intents are logged in
// `window.__dock.intents`; a seek preview is answered through the store as the ride controller
// answers it, so the strip and the dock redraw from it.
import { useMemo, useSyncExternalStore } from "react";
import { createRoot } from "react-dom/client";
import { FTP_WATTS } from "../../../domain/engine/fixtures";
import { STRINGS, isInterfaceLocale } from "../../../app/strings";
import { ThemeScopeView, colorVar, documentFontRegistry, loadFontFaces } from "../../../app/theme";
import { type CockpitIntent } from "../../../app/ride/cockpit";
import { ControlDock, ControlShelf, ProfileStrip } from "../../../app/ride/dock";
import { DOCK_STATES, rideIn, type DockState } from "../../../app/ride/dock/testing/dock-states";

const query = new URLSearchParams(location.search);
const requested = query.get("state") ?? "riding";
const state: DockState = (DOCK_STATES as readonly string[]).includes(requested)
  ? (requested as DockState)
  : "riding";
const locale = query.get("locale") ?? "es-MX";
const texts = STRINGS[isInterfaceLocale(locale) ? locale : "es-MX"].cockpit;
const ride = rideIn(state);
const intents: CockpitIntent[] = [];
Object.assign(window, { __dock: { intents } });

function dispatch(intent: CockpitIntent) {
  intents.push(intent);
  if (intent.kind === "previewSeek") ride.store.previewSeek(intent.tick);
}

function DockPage() {
  const snapshot = useSyncExternalStore(ride.store.subscribe, ride.store.getSnapshot);
  // A new view per snapshot, never per read.
  const view = useMemo(() => (void snapshot, ride.view()), [snapshot]);
  const seek = view.seek && { tick: view.seek.tick, back: view.seek.back };
  return (
    <ThemeScopeView
      scope="ride"
      style={{ flex: 1, gap: 16, padding: 16, backgroundColor: colorVar("background") }}
    >
      <section aria-label="strip" style={{ display: "flex", flexDirection: "column" }}>
        <ProfileStrip
          content={ride.content}
          actualByTick={snapshot.actualByTick}
          actualVersion={snapshot.actualVersion}
          ftpWatts={FTP_WATTS}
          elapsedSeconds={view.elapsedSeconds}
          remainingSeconds={view.remainingSeconds}
          seekable={view.seekable}
          seek={seek}
          texts={texts}
          short={false}
          dispatch={dispatch}
        />
      </section>
      <section aria-label="stacked" style={{ display: "flex", flexDirection: "column" }}>
        <ControlDock view={view} texts={texts} inline={false} dispatch={dispatch} />
      </section>
      <section aria-label="inline" style={{ display: "flex", flexDirection: "column" }}>
        <ControlDock view={view} texts={texts} inline={true} dispatch={dispatch} />
      </section>
      <section aria-label="shelf" style={{ display: "flex", flexDirection: "column" }}>
        <ControlShelf view={view} texts={texts} rounded={true} dispatch={dispatch} />
      </section>
    </ThemeScopeView>
  );
}

// Fonts first, as the app starts, so the icons are glyphs and not boxes.
void loadFontFaces(documentFontRegistry(document)).then(() =>
  createRoot(document.getElementById("root")!).render(<DockPage />),
);
