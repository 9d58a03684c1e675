// The pinned backend client library run directly against the local backend.
import { createClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LOBBY_CHANNEL_PREFIX, REALTIME_VSN, REST_SCHEMA, TABLES } from "../../app/backend/service";
import { backendFetch, backendWebSocket } from "./testing/backend-client";
import { startTestBackend, uniqueEmail, type TestBackend, STARTUP_MS } from "./testing/fixture";
import { ftpRow } from "./testing/rows";

let t: TestBackend;
type Client = ReturnType<typeof client>;
const clients: { removeAllChannels(): Promise<unknown> }[] = [];
beforeAll(async () => {
  t = await startTestBackend();
}, STARTUP_MS);
afterAll(async () => {
  for (const client of clients) await client.removeAllChannels();
  await t.dispose();
});

function client() {
  const made = createClient(t.backend.settings.url, t.backend.settings.publishableKey, {
    global: { fetch: backendFetch(t.backend) },
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    db: { schema: REST_SCHEMA },
    realtime: { transport: backendWebSocket(t.backend) as never, vsn: REALTIME_VSN },
  });
  clients.push(made);
  return made;
}

async function signedUp(
  supabase: Client,
  password = "pedal-hard-42",
): Promise<{ email: string; id: string }> {
  const email = uniqueEmail("lib");
  const signUp = await supabase.auth.signUp({ email, password });
  expect(signUp.error).toBeNull();
  expect(signUp.data.session).toBeNull();
  const code = t.backend.codes(email).at(-1)?.code ?? "";
  const verified = await supabase.auth.verifyOtp({ email, token: code, type: "signup" });
  expect(verified.error).toBeNull();
  return { email, id: verified.data.user?.id ?? "" };
}

describe("the client library against the local backend", () => {
  it("signs up with a code, signs in, refreshes, and reads and writes a table", async () => {
    const supabase = client();
    const { email, id } = await signedUp(supabase);
    await supabase.auth.signOut({ scope: "local" });
    const wrong = await supabase.auth.signInWithPassword({ email, password: "not-the-one" });
    expect(wrong.error).toMatchObject({ status: 400, code: "invalid_credentials" });
    const signIn = await supabase.auth.signInWithPassword({ email, password: "pedal-hard-42" });
    expect(signIn.error).toBeNull();
    expect(signIn.data.user?.app_metadata.providers).toEqual(["email"]);
    const refreshed = await supabase.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    expect(refreshed.data.session?.refresh_token).not.toBe(signIn.data.session?.refresh_token);
    const user = await supabase.auth.getUser();
    expect(user.data.user?.id).toBe(id);

    const row = ftpRow(id);
    expect((await supabase.from(TABLES.ftpRecords).insert(row)).error).toBeNull();
    const read = await supabase
      .from(TABLES.ftpRecords)
      .select("watts,effective_at")
      .eq("id", row.id);
    expect(read.error).toBeNull();
    expect(read.data).toEqual([{ watts: 250, effective_at: "2026-03-01T08:00:00+00:00" }]);
    const single = await supabase.from(TABLES.ftpRecords).select("watts").eq("id", row.id).single();
    expect(single.data).toEqual({ watts: 250 });
    const none = await supabase.from(TABLES.ftpRecords).select("watts").eq("id", id).single();
    expect(none.error).toMatchObject({ code: "PGRST116" });
    expect(
      (await supabase.from(TABLES.ftpRecords).select("watts").eq("id", id).maybeSingle()).data,
    ).toBeNull();
    const again = await supabase.from(TABLES.ftpRecords).insert(row);
    expect(again.error).toMatchObject({ code: "23505" });
    expect(again.status).toBe(409);
    const other = client();
    await signedUp(other);
    const hidden = await other.from(TABLES.ftpRecords).select("watts").eq("id", row.id);
    expect(hidden.data).toEqual([]);
  });

  it("joins two clients to one presence lobby and each counts two", async () => {
    const topic = `${LOBBY_CHANNEL_PREFIX}${"cd".repeat(32)}`;
    const riders = [client(), client()];
    const counts: number[][] = [[], []];
    for (const [index, supabase] of riders.entries()) {
      await signedUp(supabase);
      const session = (await supabase.auth.getSession()).data.session;
      await supabase.realtime.setAuth(session?.access_token ?? null);
      const channel = supabase.channel(topic, { config: { private: true, presence: { key: "" } } });
      channel.on("presence", { event: "sync" }, () => {
        counts[index]?.push(Object.keys(channel.presenceState()).length);
      });
      await new Promise<void>((resolve, reject) => {
        channel.subscribe((status, error) => {
          if (status === "SUBSCRIBED") {
            channel.track({ ready: true }).then(() => resolve(), reject);
          } else if (status !== "CLOSED") reject(error ?? new Error(status));
        });
      });
    }
    await expect
      .poll(() => [counts[0]?.at(-1), counts[1]?.at(-1)], { timeout: 5000 })
      .toEqual([2, 2]);
    const joins = t.backend
      .log()
      .filter((entry) => entry.kind === "frame" && entry.text.includes('"phx_join"'))
      .map(
        (entry) =>
          JSON.parse((entry as { text: string }).text) as {
            payload: { config: Record<string, unknown> };
          },
      );
    expect(joins.at(-1)?.payload.config).toMatchObject({
      private: true,
      presence: { enabled: true },
    });
  });
});
