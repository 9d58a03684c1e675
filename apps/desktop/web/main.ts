// Page entry until the full start sequence lands: asks the host for its platform and shows the name.
import { webViewBridge } from "./host/webview-bridge";

const root = document.getElementById("root");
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
