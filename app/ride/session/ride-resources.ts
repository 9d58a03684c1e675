// What a ride needs from the platform beyond Bluetooth: a notification port, the platform's
// name and keep-awake. On the desktop there is no ride notification and no stop action.
export type NotificationState = "idle" | "active";
export type RuntimePlatform = "windows" | "macos" | "android" | "ios" | "web";

export interface RideNotifications {
  state(): NotificationState;
  readPermission(): Promise<string>;
  requestPermission(content?: unknown): Promise<string>;
  startRideService(copy: unknown): Promise<NotificationState>;
  stopRideService(): Promise<void>;
}

export interface RideKeepAwake {
  activateRideKeepAwake(): Promise<void>;
  deactivateRideKeepAwake(): Promise<void>;
}

export interface RideResources {
  readonly notifications: RideNotifications;
  readonly platform: RuntimePlatform;
  readonly keepAwake: RideKeepAwake;
}

export const DESKTOP_RIDE_NOTIFICATIONS: RideNotifications = Object.freeze({
  state: () => "idle" as const,
  readPermission: async () => "active",
  requestPermission: async () => "active",
  startRideService: async () => "idle" as const,
  stopRideService: async () => {},
});

export type HostInvoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

export function hostKeepAwake(invoke: HostInvoke): RideKeepAwake {
  return {
    activateRideKeepAwake: async () => void (await invoke("keep_awake", { active: true })),
    deactivateRideKeepAwake: async () => void (await invoke("keep_awake", { active: false })),
  };
}

export function desktopRideResources(
  invoke: HostInvoke,
  platform: "windows" | "macos",
): RideResources {
  return { notifications: DESKTOP_RIDE_NOTIFICATIONS, platform, keepAwake: hostKeepAwake(invoke) };
}

/** The desktop delivers no stop action, so nothing is registered and the handler never runs. */
export function registerStopActionHandler(_handler: () => void): () => void {
  return () => {};
}
