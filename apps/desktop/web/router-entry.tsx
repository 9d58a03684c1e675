// The application's entry into the root element: the navigation shell, composed with the
// desktop's back key, platform, fonts, splash and start-up modules.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createDevLogger } from "../../../app/config/dev-logger";
import { getCockpitStore } from "../../../app/ride/cockpit";
import { cockpitRidePredicates } from "../../../app/ride/screen/cockpit-ride-predicates";
import { createRideScreen } from "../../../app/ride/screen/ride-screen";
import { getRideSessionHost } from "../../../app/ride/session";
import { loadRootLayout } from "../../../app/shell/root-layout";
import { APP_SCREENS } from "../../../app/shell/screen-table";
import { createDocumentSplash } from "../../../app/shell/splash";
import { startupModules } from "../../../app/shell/startup-modules";
import { documentFontRegistry, loadFontFaces } from "../../../app/theme/fonts";
import { startAccountStore, startCatalogSessionCache } from "./account-startup";
import { clientPlatform } from "./desktop-flag";
import { createRiderStoreDependencies } from "./host/local-store-dependencies";
import { BackHandler } from "./platform";

export function renderApplication(root: HTMLElement): void {
  const document = root.ownerDocument;
  const window = document.defaultView!;
  const { RootLayout } = loadRootLayout({
    location: window.location,
    history: window.history,
    backKeys: BackHandler,
    platform: clientPlatform,
    splash: createDocumentSplash(document),
    startup: startupModules({
      riderStore: createRiderStoreDependencies,
      accountStore: () => startAccountStore(window),
      catalogSessionCache: () => startCatalogSessionCache(window),
    }),
    loadFonts: () => loadFontFaces(documentFontRegistry(document)),
    fontsLog: createDevLogger("fonts"),
    ride: cockpitRidePredicates(getCockpitStore()),
    screens: {
      ...APP_SCREENS,
      ride: createRideScreen({
        host: getRideSessionHost(),
        store: getCockpitStore(),
        backKeys: BackHandler,
      }),
    },
  });
  createRoot(root).render(
    <StrictMode>
      <RootLayout />
    </StrictMode>,
  );
}
