import { limitSentence, DESKTOP_ONLY } from "../shared";

// The `coach` texts. Leaves marked DESKTOP_ONLY take their wording from the desktop overrides.
export const coachEsMX = {
  button: "Coach",
  talkLabel: "Hablar con el coach de voz",
  stopLabel: "Cerrar sesión del coach de voz",
  connecting: "Conectando coach…",
  listening: "Coach escuchando",
  speaking: "Coach hablando",
  closing: "Cerrando coach…",
  noticeAccept: "Entendido",
  noticeCancel: "Ahora no",
  noticeSaving: "Guardando…",
  noticeFailed: "No se pudo guardar. Inténtalo otra vez.",
  openSettings: "Abrir ajustes",
  dismissError: "Cerrar aviso del coach",
  errors: {
    scope:
      "Cerramos el micrófono. Vuelve a tocar el coach para preguntar por tu rodada, por ejemplo cuánto falta o cómo va tu potencia.",
    budget: "Cupo mensual agotado o saldo insuficiente. Revisa Más → Centro de consumo.",
    limit: (hours: number | null) =>
      limitSentence(
        "Llegaste al límite diario de 30 sesiones con el coach.",
        hours,
        "Podrás hablar de nuevo mañana.",
        "Podrás hablar de nuevo en menos de una hora.",
        (h) => `Podrás hablar de nuevo en ${h} h.`,
      ),
    session: "Tu sesión ya no sirve. Ve a Perfil, cierra sesión y vuelve a entrar.",
    notEnabled: "El coach de voz no está habilitado para tu cuenta.",
    noAnswer: "No hubo respuesta del coach. Revisa tu conexión e inténtalo otra vez.",
    unavailable: "No se pudo conectar con el coach. Inténtalo más tarde.",
    connectionLost: "Se perdió la conexión con el coach.",
    micDenied: "Se necesita permiso de micrófono para hablar con el coach.",
    micBlocked: DESKTOP_ONLY,
  },
};

export const coachEn: typeof coachEsMX = {
  button: "Coach",
  talkLabel: "Talk to the voice coach",
  stopLabel: "Close voice coach session",
  connecting: "Connecting coach…",
  listening: "Coach listening",
  speaking: "Coach speaking",
  closing: "Closing coach…",
  noticeAccept: "Got it",
  noticeCancel: "Not now",
  noticeSaving: "Saving…",
  noticeFailed: "Could not save. Try again.",
  openSettings: "Open settings",
  dismissError: "Dismiss coach message",
  errors: {
    scope:
      "Microphone closed. Tap the coach again to ask about your ride, such as time remaining or current power.",
    budget: "Monthly allowance reached or insufficient budget. Check More → Usage center.",
    limit: (hours: number | null) =>
      limitSentence(
        "You reached the daily limit of 30 coach sessions.",
        hours,
        "You can talk again tomorrow.",
        "You can talk again in less than an hour.",
        (h) => `You can talk again in ${h} h.`,
      ),
    session: "Your session is no longer valid. Go to Profile, sign out and sign in again.",
    notEnabled: "Voice coach is not enabled for your account.",
    noAnswer: "No answer from the coach. Check your connection and try again.",
    unavailable: "Could not connect to the coach. Try again later.",
    connectionLost: "Lost connection to the coach.",
    micDenied: "Microphone permission is needed to talk to the coach.",
    micBlocked: DESKTOP_ONLY,
  },
};
