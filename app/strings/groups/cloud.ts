// The `cloud` texts.
export const cloudEsMX = {
  save: "Guardar en la nube",
  saving: "Guardando…",
  notNow: "Ahora no",
  notNowHint: "Puedes activarlo después en Perfil → Cuenta.",
  choiceFailed: "No se pudo guardar tu elección en este dispositivo. Vuelve a intentar.",
  choiceSession: "Para elegir, vuelve a iniciar sesión: toca Cerrar sesión y entra otra vez.",
  accountTitle: "Rodadas en la nube",
  forAccount: (text: string) => `Cuenta: ${text}`,
  state: {
    affirmed: "Tus rodadas se guardan en la nube.",
    withdrawn: "Tus rodadas nuevas se quedan solo en este dispositivo.",
    none: "Tus rodadas se quedan solo en este dispositivo.",
  },
  checking: "Revisando tu elección…",
  checkFailed: "No se pudo revisar tu elección.",
  checkAgain: "Volver a revisar",
  pending: {
    affirmed: "Elegiste guardar tus rodadas en la nube; lo enviaremos cuando haya conexión.",
    withdrawn: "Elegiste dejar de guardar en la nube; lo enviaremos cuando haya conexión.",
  },
  turnOn: "Guardar mis rodadas en la nube",
  turnOff: "Dejar de guardar en la nube",
  turnOffConfirm:
    "¿Dejar de guardar en la nube? Las rodadas nuevas se quedarán solo en este dispositivo; lo que ya está guardado no se borra.",
  turningOff: "Guardando tu elección…",
  label: {
    synced: "En la nube",
    pending: "Pendiente de subir",
  },
  localOnly: (reason: string | null) =>
    reason === null ? "Solo en este dispositivo" : `Solo en este dispositivo · ${reason}`,
  localReason: {
    "no-power": "sin potencia, no se sube a la nube",
    short: "muy corta para la nube",
    clock: "la hora del dispositivo no cuadra",
    version: "entrenamiento no disponible",
    ftp: "falta su FTP",
    quarantined: "no se pudo subir a la nube",
  },
  unreadable: "No se pudo leer el estado de la nube en este dispositivo.",
  retryHint: "Algunas rodadas no se pudieron subir todavía.",
  retry: "Reintentar",
  retryLabel: "Reintentar subir rodadas",
  uploading: "Subiendo…",
};

export const cloudEn: typeof cloudEsMX = {
  save: "Save in the cloud",
  saving: "Saving…",
  notNow: "Not now",
  notNowHint: "You can turn it on later in Profile → Account.",
  choiceFailed: "Your choice couldn't be saved on this device. Try again.",
  choiceSession: "To choose, sign in again: tap Sign out, then sign back in.",
  accountTitle: "Rides in the cloud",
  forAccount: (text: string) => `Account: ${text}`,
  state: {
    affirmed: "Your rides are saved in the cloud.",
    withdrawn: "Your new rides stay only on this device.",
    none: "Your rides stay only on this device.",
  },
  checking: "Checking your choice…",
  checkFailed: "Your choice couldn't be checked.",
  checkAgain: "Check again",
  pending: {
    affirmed:
      "You chose to save your rides in the cloud; we'll send it once there is a connection.",
    withdrawn: "You chose to stop saving in the cloud; we'll send it once there is a connection.",
  },
  turnOn: "Save my rides in the cloud",
  turnOff: "Stop saving in the cloud",
  turnOffConfirm:
    "Stop saving in the cloud? New rides will stay only on this device; what is already saved is not deleted.",
  turningOff: "Saving your choice…",
  label: {
    synced: "In the cloud",
    pending: "Waiting to upload",
  },
  localOnly: (reason: string | null) =>
    reason === null ? "Only on this device" : `Only on this device · ${reason}`,
  localReason: {
    "no-power": "no power, not uploaded to the cloud",
    short: "too short for the cloud",
    clock: "the device’s clock doesn't add up",
    version: "workout not available",
    ftp: "its FTP is missing",
    quarantined: "couldn't be uploaded to the cloud",
  },
  unreadable: "This device couldn't read its cloud state.",
  retryHint: "Some rides couldn't be uploaded yet.",
  retry: "Retry",
  retryLabel: "Retry uploading rides",
  uploading: "Uploading…",
};
