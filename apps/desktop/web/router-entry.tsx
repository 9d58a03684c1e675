// The application's entry into the root element: the navigation shell, composed with the
// desktop's back key, platform, fonts, splash and start-up modules.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createDevLogger } from "../../../app/config/dev-logger";
import { loadRootLayout } from "../../../app/shell/root-layout";
import { APP_SCREENS } from "../../../app/shell/screen-table";
import { createDocumentSplash } from "../../../app/shell/splash";
import {
  ACCOUNT_STORE_NOT_BUILT,
  CATALOG_SESSION_CACHE_NOT_BUILT,
  startupModules,
} from "../../../app/shell/startup-modules";
import { documentFontRegistry, loadFontFaces } from "../../../app/theme/fonts";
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
      accountStore: ACCOUNT_STORE_NOT_BUILT,
      catalogSessionCache: CATALOG_SESSION_CACHE_NOT_BUILT,
    }),
    loadFonts: () => loadFontFaces(documentFontRegistry(document)),
    fontsLog: createDevLogger("fonts"),
    screens: APP_SCREENS,
  });
  createRoot(root).render(
    <StrictMode>
      <RootLayout />
    </StrictMode>,
  );
}
