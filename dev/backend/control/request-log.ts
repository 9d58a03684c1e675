// What the server received, in order, for tests to assert exactly what reached it: each HTTP
// request (headers lower-cased, body in base64) and each realtime frame.

export interface LoggedRequest {
  readonly kind: "http";
  readonly method: string;
  readonly path: string;
  readonly query: string;
  readonly headers: Readonly<Record<string, string>>;
  readonly body: string;
}

export interface LoggedFrame {
  readonly kind: "frame";
  readonly connection: string;
  readonly text: string;
}

export type LogEntry = LoggedRequest | LoggedFrame;

export class RequestLog {
  private entries: LogEntry[] = [];

  add(entry: LogEntry): void {
    this.entries.push(entry);
  }

  list(): readonly LogEntry[] {
    return this.entries;
  }

  clear(): void {
    this.entries = [];
  }
}
