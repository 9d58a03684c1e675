// What the BLE session needs from the platform: the transport over the host's Bluetooth bridge
// and the store of the remembered trainer. The desktop adapters implement both.

/** A device the host reported during a scan. */
export interface BleDevice {
  readonly id: string;
  readonly serviceUuids?: readonly string[];
  readonly name?: string;
}

/** Node-style callback: an error, or null and the value. */
export type BleCallback<T> = (error: unknown, value: T | null) => void;

export type Unsubscribe = () => void;

export interface BleTransport {
  /** The host's adapter word: "powered-on", "powered-off", "unknown", "unsupported", "unauthorized". */
  state(): Promise<string>;
  onStateChange(listener: (word: string) => void): Unsubscribe;
  startScan(services: readonly string[], callback: BleCallback<BleDevice>): Promise<void>;
  stopScan(): Promise<void>;
  connect(id: string): Promise<void>;
  discoverAll(id: string): Promise<void>;
  cancelConnection(id: string): Promise<void>;
  onDeviceDisconnected(id: string, callback: () => void): Unsubscribe;
  monitor(
    id: string,
    service: string,
    characteristic: string,
    callback: BleCallback<Uint8Array>,
    options?: unknown,
  ): Unsubscribe;
  read(id: string, service: string, characteristic: string): Promise<Uint8Array>;
  write(id: string, service: string, characteristic: string, bytes: Uint8Array): Promise<void>;
  onRestoredPeripherals(callback: (peripherals: readonly unknown[]) => void): Unsubscribe;
  destroy(): Promise<void>;
}

export interface RememberedTrainer {
  readonly id: string;
  readonly label: string;
}

/** Only the scope "local" is kept; the port refuses any other. */
export interface RememberedDevicePort {
  load(scope: string): Promise<RememberedTrainer | undefined>;
  save(scope: string, trainer: RememberedTrainer): Promise<void>;
  clear(scope: string): Promise<void>;
}
