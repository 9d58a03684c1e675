// The runtime configuration: which variant runs and what it may use, always in one fixed shape.

export const APP_VARIANTS = ["development", "internal", "beta", "production"] as const;
export type AppVariant = (typeof APP_VARIANTS)[number];

export const RUNTIME_ENVIRONMENTS = ["development", "preview", "production"] as const;
export type RuntimeEnvironment = (typeof RUNTIME_ENVIRONMENTS)[number];

export const POLICY_VERSION = "functional-v3";

export interface RuntimeConfig {
  readonly variant: AppVariant;
  readonly environment: RuntimeEnvironment;
  readonly releaseChannel: AppVariant;
  readonly policyVersion: typeof POLICY_VERSION;
  readonly features: { readonly offline: true; readonly backend: true; readonly telemetry: false };
  readonly services: {
    readonly api: { readonly enabled: true };
    readonly auth: { readonly enabled: true };
    readonly diagnostics: { readonly enabled: false };
    readonly analytics: { readonly enabled: false };
  };
  readonly manifests: { readonly config: 1; readonly catalog: 1; readonly privacy: 0 };
}

const ALWAYS_ENABLED_SERVICES = ["api", "auth"];

function isVariant(value: unknown): value is AppVariant {
  return (APP_VARIANTS as readonly unknown[]).includes(value);
}

function isEnvironment(value: unknown): value is RuntimeEnvironment {
  return (RUNTIME_ENVIRONMENTS as readonly unknown[]).includes(value);
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function parseAppVariant(value: unknown): AppVariant {
  if (!isVariant(value)) {
    throw new Error(`Unknown app variant; expected one of ${APP_VARIANTS.join(", ")}.`);
  }
  return value;
}

export function expectedEnvironment(variant: AppVariant): RuntimeEnvironment {
  switch (variant) {
    case "development":
      return "development";
    case "production":
      return "production";
    case "internal":
    case "beta":
      return "preview";
  }
}

export function isDevToolsVariant(variant: AppVariant): boolean {
  return variant === "development" || variant === "internal";
}

/** The normalised configuration of a variant and its environment; shares nothing with any input. */
export function normalisedRuntimeConfig(
  variant: AppVariant,
  environment: RuntimeEnvironment,
): RuntimeConfig {
  return {
    variant,
    environment,
    releaseChannel: variant,
    policyVersion: POLICY_VERSION,
    features: { offline: true, backend: true, telemetry: false },
    services: {
      api: { enabled: true },
      auth: { enabled: true },
      diagnostics: { enabled: false },
      analytics: { enabled: false },
    },
    manifests: { config: 1, catalog: 1, privacy: 0 },
  };
}

function servicesValid(services: unknown): boolean {
  if (!isPlainObject(services)) return false;
  if (!ALWAYS_ENABLED_SERVICES.every((name) => Object.hasOwn(services, name))) return false;
  return Object.entries(services).every(
    ([name, entry]) =>
      isPlainObject(entry) && entry.enabled === ALWAYS_ENABLED_SERVICES.includes(name),
  );
}

/** Validates a runtime profile in a fixed order; the first failed check throws. */
export function parseRuntimeEnvironment(n: unknown): RuntimeConfig {
  if (!isPlainObject(n)) throw new Error("Missing Velandro runtime configuration.");
  if (!isVariant(n.variant)) {
    throw new Error(`Runtime variant must be one of ${APP_VARIANTS.join(", ")}.`);
  }
  if (!isEnvironment(n.environment)) {
    throw new Error(`Runtime environment must be one of ${RUNTIME_ENVIRONMENTS.join(", ")}.`);
  }
  if (n.environment !== expectedEnvironment(n.variant)) {
    throw new Error("Runtime variant and environment do not match.");
  }
  if (n.releaseChannel !== n.variant || n.policyVersion !== POLICY_VERSION) {
    throw new Error("Runtime release identity is invalid.");
  }
  const features = n.features;
  if (!isPlainObject(features)) throw new Error("Runtime feature availability is missing.");
  if (features.offline !== true || features.backend !== true || features.telemetry !== false) {
    throw new Error("Runtime feature availability violates the functional phase.");
  }
  if (!servicesValid(n.services)) {
    throw new Error("Runtime service availability violates the functional phase.");
  }
  const manifests = n.manifests;
  if (
    !isPlainObject(manifests) ||
    manifests.config !== 1 ||
    manifests.catalog !== 1 ||
    manifests.privacy !== 0
  ) {
    throw new Error("Runtime manifest versions are invalid.");
  }
  return normalisedRuntimeConfig(n.variant, n.environment);
}

/** The profile a build without its own runtime entry runs: the desktop build always does. */
export function builtInProductionProfile(): Record<string, unknown> {
  return { ...normalisedRuntimeConfig("production", "production") };
}
