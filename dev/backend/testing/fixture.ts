// A local backend in a fresh temporary folder per test file, and the few steps most tests need:
// a confirmed account signed in, and JSON requests with its token.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { AUTH_PATHS } from "../../../app/backend/service";
import { startLocalBackend, type LocalBackend, type LocalBackendOptions } from "../local-backend";
import { rawRequest, type RawAnswer } from "./backend-client";

export interface TestBackend {
  readonly backend: LocalBackend;
  readonly dataDir: string;
  restart(): Promise<void>;
  dispose(): Promise<void>;
}

export async function startTestBackend(
  options: Partial<LocalBackendOptions> = {},
): Promise<TestBackend> {
  const dataDir = await mkdtemp(join(tmpdir(), "velandro-backend-"));
  const start = (): Promise<LocalBackend> =>
    startLocalBackend({ dataDir, port: 0, printCodes: false, ...options });
  let backend = await start();
  return {
    get backend() {
      return backend;
    },
    dataDir,
    async restart() {
      await backend.stop();
      backend = await start();
    },
    async dispose() {
      await backend.stop();
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

export function postJson(
  backend: LocalBackend,
  path: string,
  body: unknown,
  options: { query?: string; token?: string; headers?: Record<string, string> } = {},
): Promise<RawAnswer> {
  return rawRequest(backend, {
    method: "POST",
    path,
    query: options.query,
    headers: {
      "content-type": "application/json",
      ...(options.token ? { authorization: `Bearer ${options.token}` } : {}),
      ...options.headers,
    },
    body: JSON.stringify(body),
  });
}

export interface SignedIn {
  readonly id: string;
  readonly email: string;
  readonly accessToken: string;
  readonly refreshToken: string;
}

let counter = 0;
export function uniqueEmail(label: string): string {
  counter += 1;
  return `${label}.${process.pid}.${counter}@riders.example`;
}

/** Signs up, verifies with the e-mail code and answers the session. */
export async function signUpConfirmed(
  backend: LocalBackend,
  email = uniqueEmail("rider"),
  password = "pedal-hard-42",
): Promise<SignedIn> {
  const signup = await postJson(backend, AUTH_PATHS.signup, { email, password });
  if (signup.status !== 200) throw new Error(`sign-up failed: ${signup.status} ${signup.text}`);
  const code = backend.codes(email).at(-1)?.code;
  const verified = await postJson(backend, AUTH_PATHS.verify, {
    type: "signup",
    email,
    token: code,
  });
  if (verified.status !== 200)
    throw new Error(`verify failed: ${verified.status} ${verified.text}`);
  const session = verified.json() as {
    access_token: string;
    refresh_token: string;
    user: { id: string };
  };
  return {
    id: session.user.id,
    email,
    accessToken: session.access_token,
    refreshToken: session.refresh_token,
  };
}
