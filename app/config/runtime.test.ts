import { describe, expect, it, vi } from "vitest";
import { resolveBuildEnvironment } from "./build-environment";
import { createDevLogger } from "./dev-logger";
import { APP_VERSION, nativeIdentity } from "./identity";
import {
  APP_VARIANTS,
  expectedEnvironment,
  isDevToolsVariant,
  parseAppVariant,
  parseRuntimeEnvironment,
} from "./runtime";
import { getRuntimeConfig } from "./runtime-config";
import context from "../../apps/desktop/context.json";

function profile(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    variant: "beta",
    environment: "preview",
    releaseChannel: "beta",
    policyVersion: "functional-v3",
    features: { offline: true, backend: true, telemetry: false },
    services: {
      api: { enabled: true },
      auth: { enabled: true },
      diagnostics: { enabled: false },
      analytics: { enabled: false },
    },
    manifests: { config: 1, catalog: 1, privacy: 0 },
    ...overrides,
  };
}

const VARIANT_MESSAGE = "Runtime variant must be one of development, internal, beta, production.";
const ENVIRONMENT_MESSAGE = "Runtime environment must be one of development, preview, production.";
const SERVICES_MESSAGE = "Runtime service availability violates the functional phase.";

describe("parseRuntimeEnvironment", () => {
  // Each row breaks one check, and where it matters also a later one, so the order shows.
  const failures: [string, unknown, string][] = [
    ["null", null, "Missing Velandro runtime configuration."],
    ["an array", [profile()], "Missing Velandro runtime configuration."],
    ["a string", "production", "Missing Velandro runtime configuration."],
    [
      "unknown variant, bad environment",
      profile({ variant: "stable", environment: "x" }),
      VARIANT_MESSAGE,
    ],
    ["variant in another case", profile({ variant: "Beta" }), VARIANT_MESSAGE],
    [
      "unknown environment, bad channel",
      profile({ environment: "staging", releaseChannel: "x" }),
      ENVIRONMENT_MESSAGE,
    ],
    [
      "beta in production",
      profile({ environment: "production", features: null }),
      "Runtime variant and environment do not match.",
    ],
    [
      "development in preview",
      profile({ variant: "development", releaseChannel: "development" }),
      "Runtime variant and environment do not match.",
    ],
    [
      "channel stable",
      profile({ variant: "production", environment: "production", releaseChannel: "stable" }),
      "Runtime release identity is invalid.",
    ],
    [
      "other policy, features missing",
      profile({ policyVersion: "functional-v2", features: undefined }),
      "Runtime release identity is invalid.",
    ],
    [
      "features missing",
      profile({ features: undefined }),
      "Runtime feature availability is missing.",
    ],
    ["features an array", profile({ features: [] }), "Runtime feature availability is missing."],
    [
      "telemetry on",
      profile({ features: { offline: true, backend: true, telemetry: true } }),
      "Runtime feature availability violates the functional phase.",
    ],
    [
      "offline as text",
      profile({ features: { offline: "true", backend: true, telemetry: false } }),
      "Runtime feature availability violates the functional phase.",
    ],
    [
      "telemetry missing",
      profile({ features: { offline: true, backend: true } }),
      "Runtime feature availability violates the functional phase.",
    ],
    ["services missing", profile({ services: null }), SERVICES_MESSAGE],
    [
      "analytics on",
      profile({
        services: { api: { enabled: true }, auth: { enabled: true }, analytics: { enabled: true } },
      }),
      SERVICES_MESSAGE,
    ],
    ["api missing", profile({ services: { auth: { enabled: true } } }), SERVICES_MESSAGE],
    [
      "auth disabled",
      profile({ services: { api: { enabled: true }, auth: { enabled: false } } }),
      SERVICES_MESSAGE,
    ],
    [
      "a service that is no object",
      profile({ services: { api: { enabled: true }, auth: { enabled: true }, extra: true } }),
      SERVICES_MESSAGE,
    ],
    [
      "extra service with enabled missing",
      profile({ services: { api: { enabled: true }, auth: { enabled: true }, extra: {} } }),
      SERVICES_MESSAGE,
    ],
    [
      "manifests missing",
      profile({ manifests: undefined }),
      "Runtime manifest versions are invalid.",
    ],
    [
      "privacy manifest 1",
      profile({ manifests: { config: 1, catalog: 1, privacy: 1 } }),
      "Runtime manifest versions are invalid.",
    ],
    [
      "config manifest as text",
      profile({ manifests: { config: "1", catalog: 1, privacy: 0 } }),
      "Runtime manifest versions are invalid.",
    ],
  ];
  it.each(failures)("%s fails with its message", (_name, input, message) => {
    expect(() => parseRuntimeEnvironment(input)).toThrow(new Error(message));
  });

  it.each([
    ["beta in preview", profile()],
    ["internal in preview", profile({ variant: "internal", releaseChannel: "internal" })],
    [
      "development",
      profile({
        variant: "development",
        environment: "development",
        releaseChannel: "development",
      }),
    ],
    [
      "an extra disabled service",
      profile({
        services: { api: { enabled: true }, auth: { enabled: true }, voice: { enabled: false } },
      }),
    ],
    [
      "only api and auth",
      profile({ services: { api: { enabled: true }, auth: { enabled: true } } }),
    ],
  ])("%s passes", (_name, input) => {
    expect(parseRuntimeEnvironment(input).variant).toBe((input as { variant: string }).variant);
  });

  it("answers a fresh normalised object that drops extra fields and shares nothing", () => {
    const input = profile({
      extraField: 1,
      features: { offline: true, backend: true, telemetry: false, more: 1 },
      services: { api: { enabled: true }, auth: { enabled: true }, voice: { enabled: false } },
    });
    const answer = parseRuntimeEnvironment(input);
    expect(answer).toEqual({
      variant: "beta",
      environment: "preview",
      releaseChannel: "beta",
      policyVersion: "functional-v3",
      features: { offline: true, backend: true, telemetry: false },
      services: {
        api: { enabled: true },
        auth: { enabled: true },
        diagnostics: { enabled: false },
        analytics: { enabled: false },
      },
      manifests: { config: 1, catalog: 1, privacy: 0 },
    });
    expect(answer.features).not.toBe(input.features);
    expect(answer.manifests).not.toBe(input.manifests);
    expect((answer.services as Record<string, unknown>).api).not.toBe(
      (input.services as Record<string, unknown>).api,
    );
  });
});

describe("variants", () => {
  it("lists the four variants in order and maps each to its environment and tool gate", () => {
    expect(APP_VARIANTS).toEqual(["development", "internal", "beta", "production"]);
    expect(APP_VARIANTS.map(expectedEnvironment)).toEqual([
      "development",
      "preview",
      "preview",
      "production",
    ]);
    expect(APP_VARIANTS.map(isDevToolsVariant)).toEqual([true, true, false, false]);
  });

  it("parses a variant and refuses anything else", () => {
    expect(parseAppVariant("internal")).toBe("internal");
    expect(() => parseAppVariant("prod")).toThrow("development, internal, beta, production");
    expect(() => parseAppVariant(undefined)).toThrow();
  });
});

describe("getRuntimeConfig", () => {
  it("runs the production profile on the desktop manifest", () => {
    const config = getRuntimeConfig();
    expect(config.variant).toBe("production");
    expect(config.environment).toBe("production");
    expect(isDevToolsVariant(config.variant)).toBe(false);
  });

  it("parses a manifest's runtime entry on every call and lets its failure through", () => {
    const manifest = { extra: { runtime: profile() as unknown } };
    expect(getRuntimeConfig(manifest).variant).toBe("beta");
    manifest.extra.runtime = profile({ environment: "production" });
    expect(() => getRuntimeConfig(manifest)).toThrow(
      "Runtime variant and environment do not match.",
    );
    manifest.extra.runtime = null;
    expect(() => getRuntimeConfig(manifest)).toThrow("Missing Velandro runtime configuration.");
  });

  it.each([null, "text", {}, { extra: null }, { extra: [] }, { extra: { runtime: undefined } }])(
    "falls back to production for manifest %j",
    (manifest) => {
      expect(getRuntimeConfig(manifest).variant).toBe("production");
    },
  );
});

describe("createDevLogger", () => {
  it.each([
    ["development", "ble", ["ble scan started"]],
    ["internal", "", ["scan started"]],
    ["beta", "ble", []],
    ["production", "ble", []],
  ] as const)("in %s with tag %j writes %j", (variant, tag, expected) => {
    const write = vi.fn();
    createDevLogger(tag, { variant, write })("scan started");
    expect(write.mock.calls.map(([text]) => text)).toEqual(expected);
  });

  it("prints nothing in the desktop build", () => {
    const log = vi.spyOn(console, "log").mockImplementation(() => {});
    createDevLogger("ride")("hello");
    expect(log).not.toHaveBeenCalled();
    log.mockRestore();
  });
});

describe("identity", () => {
  it("comes from the application context the host build reads", () => {
    expect(nativeIdentity()).toEqual({
      name: "Velandro",
      nativeId: "com.velandro.desktop",
      scheme: "velandro",
    });
    expect(APP_VERSION).toBe("1.15.1");
    expect(context.version).toBe(APP_VERSION);
  });
});

describe("resolveBuildEnvironment", () => {
  it.each([
    "VITE_SUPABASE_SERVICE_ROLE_KEY",
    "VITE_api_secret",
    "VITE_PRIVATE_KEY",
    "VITE_DB_PASSWORD",
    "VITE_SIGNING_KEY",
    "VITE_STORE_CREDENTIALS",
    "VITE_SENTRY_AUTH",
    "VITE_access_token",
  ])("refuses the public variable %s", (name) => {
    expect(() => resolveBuildEnvironment({ [name]: "x" })).toThrow(name);
  });

  it("ignores variables that do not reach the page", () => {
    expect(resolveBuildEnvironment({ GITHUB_TOKEN: "x", npm_config_password: "y" }).variant).toBe(
      "production",
    );
  });

  it("reads the variant and the environment and requires the expected one", () => {
    expect(
      resolveBuildEnvironment({
        VITE_VELANDRO_VARIANT: "internal",
        VITE_VELANDRO_ENVIRONMENT: "preview",
      }).releaseChannel,
    ).toBe("internal");
    expect(() =>
      resolveBuildEnvironment({
        VITE_VELANDRO_VARIANT: "beta",
        VITE_VELANDRO_ENVIRONMENT: "production",
      }),
    ).toThrow("Variant beta requires environment preview, received production.");
    expect(() => resolveBuildEnvironment({ VITE_VELANDRO_VARIANT: "nightly" })).toThrow(
      "Unknown app variant",
    );
    expect(resolveBuildEnvironment({})).toEqual(getRuntimeConfig());
  });
});
