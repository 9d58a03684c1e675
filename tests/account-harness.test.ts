// The account store with the pinned backend library, through the page's fetch adapter and the
// real host gateway and vault, against the local backend: e-mail code sign-up, sign-in,
// refresh, sign-out, and a session restored after the host restarts.
import { mkdtempSync, rmSync } from "node:fs";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startLocalBackend, type LocalBackend } from "../dev/backend/local-backend";
import type { LoggedRequest } from "../dev/backend/control/request-log";
import { createAuthStore, type AuthStore } from "../app/account/auth-store";
import { fakeRider } from "../app/account/test-auth-fakes";
import { createSecureStore } from "../apps/desktop/web/host/secure-store";
import {
  desktopClientFactory,
  DELETION_NOT_BUILT,
  type DesktopAuthClient,
} from "../apps/desktop/web/backend/native-auth-store";
import { harnessAvailable, startHarness, type HarnessHost } from "./support/harness";

const HANDLE_PREFIX = "eyJ0eXAiOiJsb2NhbCJ9.";
const BASE = "velandro.auth.production";
const PASSWORD = "pedal-hard-42";

describe.skipIf(!harnessAvailable())("account store through the host gateway", () => {
  let folder: string;
  let settingsFile: string;
  let backend: LocalBackend;
  let host: HarnessHost;
  const rider = fakeRider();
  const email = `rider-${Date.now()}@example.com`;
  const stores: AuthStore<DesktopAuthClient>[] = [];
  const logLines: string[] = [];

  const startHost = () =>
    startHarness({ args: ["--data-dir", join(folder, "host"), "--backend", settingsFile] });

  function newStore(): AuthStore<DesktopAuthClient> {
    const { url, publishableKey } = backend.settings;
    const store = createAuthStore<DesktopAuthClient>({
      createClient: desktopClientFactory(host, url, publishableKey),
      port: createSecureStore(host),
      baseKey: BASE,
      rider: rider.port,
      google: null,
      apple: null,
      lifecycle: { isActive: () => false, subscribe: () => () => {} },
      newToken: () => randomBytes(16).toString("hex"),
      nowIso: () => new Date().toISOString(),
      log: (line) => logLines.push(line),
      deleteAccountWith: DELETION_NOT_BUILT,
    });
    stores.push(store);
    return store;
  }

  const httpPaths = () =>
    backend
      .log()
      .filter((entry): entry is LoggedRequest => entry.kind === "http")
      .map((entry) => entry.path);

  async function storedSession(store: AuthStore<DesktopAuthClient>) {
    const bound = store.boundSession()!;
    const { data } = await bound.client.auth.getSession();
    return data.session!;
  }

  beforeAll(async () => {
    folder = mkdtempSync(join(tmpdir(), "velandro-account-"));
    settingsFile = join(folder, "settings.json");
    backend = await startLocalBackend({
      dataDir: join(folder, "backend"),
      port: 0,
      settingsFile,
      printCodes: false,
    });
    host = await startHost();
  }, 60_000);

  afterAll(async () => {
    for (const store of stores) store.dispose();
    await host?.close();
    await backend?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  it("signs up with an e-mail code and binds the machine to that account", async () => {
    const store = newStore();
    await store.start();
    expect(store.getSnapshot().status).toBe("signedOut");
    const sent = await store.requestEmailCode({
      purpose: "signup",
      email,
      password: PASSWORD,
      resend: false,
    });
    expect(sent).toBe(true);
    const code = backend.codes(email).at(-1)!.code;
    expect(
      await store.confirmEmailCode({ purpose: "signup", email, code, password: PASSWORD }),
    ).toBe(true);
    expect(store.getSnapshot()).toMatchObject({ status: "signedIn", account: { email } });
    expect(rider.boundTo()).toBe(store.getSnapshot().account!.id);
    const session = await storedSession(store);
    expect(session.access_token.startsWith(HANDLE_PREFIX)).toBe(true);
    expect(session.refresh_token).toMatch(/^[0-9a-f-]{36}$/);
    await store.signOut();
    expect(store.getSnapshot().status).toBe("signedOut");
    store.dispose();
  }, 60_000);

  it("signs in, refreshes through the host and reads REST in schema api", async () => {
    const store = newStore();
    await store.start();
    // the sign-out before left nothing to restore
    expect(store.getSnapshot().status).toBe("signedOut");
    await store.signIn(email, "wrong-password-1");
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", notice: "credentials" });
    await store.signIn(email, PASSWORD);
    expect(store.getSnapshot().status).toBe("signedIn");
    const client = store.boundSession()!.client;
    const before = await storedSession(store);
    backend.reset();
    const refreshed = await client.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    expect(refreshed.data.session!.access_token.startsWith(HANDLE_PREFIX)).toBe(true);
    expect(refreshed.data.session!.refresh_token).not.toBe(before.refresh_token);
    expect(httpPaths()).toContain("/auth/v1/token");
    const rows = await client.from("ride_consents").select("state").limit(1);
    expect(rows.error).toBeNull();
    store.dispose();
  }, 60_000);

  it("restores the session when the page starts again over the same host", async () => {
    host.reload();
    const store = newStore();
    await store.start();
    expect(store.getSnapshot()).toMatchObject({ status: "signedIn", account: { email } });
    const user = await store.boundSession()!.client.auth.getUser();
    expect(user.error).toBeNull();
    expect(user.data.user!.email).toBe(email);
    const session = await storedSession(store);
    expect(session.access_token.startsWith(HANDLE_PREFIX)).toBe(true);
    store.dispose();
  }, 60_000);

  it("after a host restart whose vault key is gone, reads as signed out without throwing", async () => {
    // The harness keeps its vault key in memory only, so a restart loses it.
    await host.close();
    host = await startHost();
    logLines.length = 0;
    const store = newStore();
    await store.start();
    expect(store.getSnapshot()).toMatchObject({ status: "signedOut", account: null });
    expect(store.boundSession()).toBeNull();
    expect(logLines).toContain("secure store read failed: unknown");
    store.dispose();
  }, 60_000);

  it("while the pointer stays unreadable, a sign-in is refused with bindingWrite", async () => {
    const store = newStore();
    await store.start();
    await store.signIn(email, PASSWORD);
    expect(store.getSnapshot()).toMatchObject({
      status: "signedOut",
      notice: "bindingWrite",
      signingIn: null,
    });
    expect(store.boundSession()).toBeNull();
    store.dispose();
  }, 60_000);
});
