// The file share and pick adapter: in-memory calendar files the page writes and then saves
// through the host's dialog, ride FIT files saved from the store, and the training import.
import type { HostBridge } from "./bridge";

export const Paths = { cache: "calendar" } as const;

export const FIT_URI_PREFIX = "velandro-fit:";

/** One process-wide map from a calendar file's uri to its text. */
const calendarFiles = new Map<string, string>();

export interface PickedFile {
  name: string;
  size: number;
  bytes(): Promise<Uint8Array>;
  text(): Promise<string>;
}

export type PickResult = { canceled: true } | { canceled: false; result: PickedFile };

export interface ShareOptions {
  mimeType?: string;
  UTI?: string;
  dialogTitle?: string;
}

export function base64ToBytes(data: string): Uint8Array {
  const binary = atob(data);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) {
    binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  }
  return btoa(binary);
}

function isImport(value: unknown): value is { name: string; data: string } {
  if (typeof value !== "object" || value === null) return false;
  const v = value as Record<string, unknown>;
  return typeof v.name === "string" && typeof v.data === "string";
}

export interface FileShareAdapter {
  Paths: typeof Paths;
  File: FileClass;
  isAvailableAsync(): Promise<boolean>;
  shareAsync(uri: string, options?: ShareOptions): Promise<void>;
}

export interface CalendarFile {
  readonly uri: string;
  readonly exists: boolean;
  create(): void;
  write(text: string): void;
  delete(): void;
}

export interface FileClass {
  new (directory: string, name: string): CalendarFile;
  pickFileAsync(): Promise<PickResult>;
}

export function createFileShare(bridge: HostBridge): FileShareAdapter {
  class File implements CalendarFile {
    readonly uri: string;

    // The directory stands for the in-memory folder; only the name makes the uri.
    constructor(_directory: string, name: string) {
      this.uri = `calendar:${name}`;
    }
    get exists(): boolean {
      return calendarFiles.has(this.uri);
    }
    create(): void {
      calendarFiles.set(this.uri, "");
    }
    write(text: string): void {
      calendarFiles.set(this.uri, text);
    }
    delete(): void {
      calendarFiles.delete(this.uri);
    }

    static async pickFileAsync(): Promise<PickResult> {
      const answer = await bridge.invoke("import_training");
      if (answer === null) return { canceled: true };
      if (!isImport(answer)) throw new Error("Malformed import answer");
      const bytes = base64ToBytes(answer.data);
      return {
        canceled: false,
        result: {
          name: answer.name,
          size: bytes.length,
          bytes: async () => bytes.slice(),
          text: async () => new TextDecoder().decode(bytes),
        },
      };
    }
  }

  async function shareAsync(uri: string, _options?: ShareOptions): Promise<void> {
    const calendar = calendarFiles.get(uri);
    if (calendar !== undefined) {
      await bridge.invoke("save_calendar", { calendar });
      return;
    }
    if (uri.startsWith(FIT_URI_PREFIX)) {
      try {
        await bridge.invoke("save_fit", { path: uri.slice(FIT_URI_PREFIX.length) });
      } catch (error) {
        if (error !== "cancelled") throw error;
      }
      return;
    }
    throw new Error("Unknown document");
  }

  return { Paths, File, isAvailableAsync: async () => true, shareAsync };
}

/** The results screen's Save FIT share. */
export function createNativeFileShare(files: FileShareAdapter) {
  return {
    isAvailable: () => files.isAvailableAsync(),
    share: (uri: string, title: string) =>
      files.shareAsync(uri, {
        mimeType: "application/octet-stream",
        UTI: "public.data",
        dialogTitle: title,
      }),
  };
}
