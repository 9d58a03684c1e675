// The ride notification's texts. The desktop shows no ride notification; the copy travels to
// the notification port all the same.
import type { InterfaceLocale } from "../../strings";

export interface RideNotificationCopy {
  readonly channelName: string;
  readonly title: string;
  readonly body: string;
  readonly stopActionTitle: string;
}

export const STOP_ACTION_ID = "stop-ride";

export const ACTIVE_RIDE_NOTIFICATION_COPY: Readonly<
  Record<InterfaceLocale, RideNotificationCopy>
> = Object.freeze({
  "es-MX": Object.freeze({
    channelName: "Control activo del trainer",
    title: "Control activo del trainer",
    body: "Velandro mantiene activo el control del trainer durante tu sesión.",
    stopActionTitle: "Detener",
  }),
  en: Object.freeze({
    channelName: "Active trainer control",
    title: "Active trainer control",
    body: "Velandro is keeping trainer control active during your session.",
    stopActionTitle: "Stop",
  }),
});

export const TRAINERLESS_RIDE_NOTIFICATION_COPY: Readonly<
  Record<InterfaceLocale, RideNotificationCopy>
> = Object.freeze({
  "es-MX": Object.freeze({
    channelName: "Control activo del trainer",
    title: "Rodada en curso",
    body: "Velandro sigue tu rodada sin trainer.",
    stopActionTitle: "Detener",
  }),
  en: Object.freeze({
    channelName: "Active trainer control",
    title: "Ride in progress",
    body: "Velandro is running your ride without a trainer.",
    stopActionTitle: "Stop",
  }),
});
