// The file-system port the document store runs on. Every operation is asynchronous; a host
// failure rejects with the host's error kind ("invalid" or "storage").
export interface LocalFileSystem {
  ensureDirectory(path: string): Promise<void>;
  list(path: string): Promise<string[]>;
  exists(path: string): Promise<boolean>;
  readText(path: string): Promise<string>;
  writeText(path: string, text: string): Promise<void>;
  appendText(path: string, text: string): Promise<void>;
  readBytes(path: string): Promise<Uint8Array>;
  writeBytes(path: string, bytes: Uint8Array): Promise<void>;
  move(from: string, to: string): Promise<void>;
  moveIfAbsent(from: string, to: string): Promise<boolean>;
  remove(path: string): Promise<void>;
  availableBytes(): Promise<number>;
  /** A marker URI for a stored ride FIT file; makes no host call. */
  fileUri(path: string): string;
}
