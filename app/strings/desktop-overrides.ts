// The desktop wording: these leaves replace the shared ones in both dictionaries.
import { SHARED_EN, SHARED_ES_MX } from "./shared-dictionaries";

export interface DesktopOverride {
  readonly path: string;
  readonly "es-MX": string;
  readonly en: string;
}

const APPLE_BROWSER_NOTE = {
  "es-MX": "Se abrirá el navegador. Pulsa Esc para cancelar.",
  en: "Your browser will open. Press Esc to cancel.",
} as const;

export const DESKTOP_OVERRIDES: readonly DesktopOverride[] = [
  {
    path: "preflight.checks.notification",
    "es-MX": "Controles de la rodada",
    en: "Ride controls",
  },
  {
    path: "preflight.notificationActive",
    "es-MX": "Pausa y finaliza desde la ventana de Velandro.",
    en: "Pause and finish in the Velandro window.",
  },
  {
    path: "preflight.reasons.safety",
    "es-MX":
      "Para ajustar la potencia conecta un rodillo Bluetooth compatible con FTMS. Comprueba el control antes de empezar.",
    en: "Connect a Bluetooth FTMS trainer for power control. Check control before starting.",
  },
  { path: "results.share", "es-MX": "Guardar FIT", en: "Save FIT" },
  {
    path: "results.shareFailed",
    "es-MX": "No se pudo guardar el archivo FIT.",
    en: "The FIT file could not be saved.",
  },
  {
    path: "results.fitUnavailable",
    "es-MX": "El archivo FIT de esta rodada no está disponible.",
    en: "This ride\u2019s FIT file is unavailable.",
  },
  {
    path: "auth.bindingConflict",
    "es-MX":
      "Para proteger tus rodadas, entra con la primera cuenta que usaste en esta computadora. Si usaste Google, elige el mismo correo en el navegador.",
    en: "To protect your rides, sign in with the first account you used on this computer. If you used Google, choose the same email in your browser.",
  },
  {
    path: "auth.hints.accountGone",
    "es-MX":
      "Si la cuenta vinculada se eliminó, guarda una copia de tus datos locales antes de restablecer Velandro en esta computadora.",
    en: "If the linked account was deleted, back up your local data before resetting Velandro on this computer.",
  },
  {
    path: "auth.errors.appleFailed",
    "es-MX": "No se pudo confirmar tu cuenta de Apple en el navegador. Vuelve a intentarlo.",
    en: "Could not verify your Apple account in the browser. Try again.",
  },
  {
    path: "auth.errors.googleUnavailable",
    "es-MX":
      "No se pudo abrir el acceso de Google. Cierra otros intentos o usa tu correo y contraseña.",
    en: "Google sign-in could not open. Close other attempts or use your email and password.",
  },
  {
    path: "auth.appleRelay",
    "es-MX": `${SHARED_ES_MX.auth.appleRelay} ${APPLE_BROWSER_NOTE["es-MX"]}`,
    en: `${SHARED_EN.auth.appleRelay} ${APPLE_BROWSER_NOTE.en}`,
  },
  {
    path: "auth.deleteAccount.appleDisconnect",
    "es-MX":
      "Para desvincular Velandro, abre tu cuenta de Apple y quita Velandro de Iniciar sesión con Apple.",
    en: "To disconnect Velandro, remove it from Sign in with Apple in your Apple Account.",
  },
  {
    path: "auth.deleteAccount.doneIncomplete",
    "es-MX":
      "Tu cuenta se eliminó. No pudimos borrar todos los datos de Velandro en esta computadora.",
    en: "Your account was deleted. Some local Velandro data could not be removed from this computer.",
  },
  {
    path: "auth.deleteAccount.errors.appleFailed",
    "es-MX": "No se pudo confirmar tu cuenta de Apple en el navegador. Vuelve a intentarlo.",
    en: "Could not verify your Apple account in the browser. Try again.",
  },
  {
    path: "auth.deleteAccount.errors.googleUnavailable",
    "es-MX": "Google no está disponible. Usa otro método o la página de eliminación.",
    en: "Google is unavailable. Use another method or the account deletion page.",
  },
  {
    path: "coach.errors.micBlocked",
    "es-MX":
      "El micrófono está bloqueado. Revisa los permisos de micrófono de Velandro en el sistema.",
    en: "Microphone access is blocked. Check the system microphone settings for Velandro.",
  },
];
