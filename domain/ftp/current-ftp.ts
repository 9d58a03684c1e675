// The page's one current-FTP slot. The rider store installs the real provider and notifies on
// every change; until then the current FTP is unknown.

export interface CurrentFtp {
  readonly ftpWatts: number;
  readonly recordId: string;
}

export type CurrentFtpProvider = () => CurrentFtp | null;

const unknownFtp: CurrentFtpProvider = () => null;

let provider: CurrentFtpProvider = unknownFtp;
const listeners = new Set<() => void>();

export function setCurrentFtpProvider(next: CurrentFtpProvider): void {
  provider = next;
}

export function getCurrentFtp(): CurrentFtp | null {
  return provider();
}

export function subscribeCurrentFtp(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

export function notifyCurrentFtpChanged(): void {
  for (const listener of [...listeners]) listener();
}
