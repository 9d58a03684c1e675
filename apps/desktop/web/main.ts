// Page entry until the full start sequence lands: subscribes to the window's close request,
// asks the host for its platform and shows the name.
import { currentWindow, webViewBridge } from "./host/webview-bridge";

const root = document.getElementById("root");
const appWindow = currentWindow();

// Until the ride-aware close guard lands, a close request simply ends the app. The
// subscription goes out before the first call, so it is in place once that call is answered.
void appWindow.onCloseRequested(() => {
  void appWindow.destroy();
});

webViewBridge()
  .invoke("desktop_platform")
  .then((platform) => {
    if (root) root.textContent = `Velandro (${String(platform)})`;
  })
  .catch(() => {
    if (root)
      root.textContent = navigator.language.startsWith("es")
        ? "Abre Velandro desde la aplicación de escritorio."
        : "Open Velandro from the desktop app.";
  });
