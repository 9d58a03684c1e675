// The page's main script.
import { webViewBridge } from "./host/webview-bridge";
import { start } from "./start";

void start({
  window,
  document,
  crypto: window.crypto,
  browserLanguage: navigator.language,
  bridge: () => webViewBridge(window),
  loadShims: () => import("./shims"),
  loadRouter: () => import("./router-entry"),
});
