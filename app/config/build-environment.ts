// Build-time check of the variables a bundle exposes to the page. Never imported by the page.
import {
  expectedEnvironment,
  normalisedRuntimeConfig,
  parseAppVariant,
  type RuntimeConfig,
  type RuntimeEnvironment,
} from "./runtime";

/** Variables with this prefix end up in the page bundle. */
export const PUBLIC_PREFIX = "VITE_";
export const VARIANT_VARIABLE = `${PUBLIC_PREFIX}VELANDRO_VARIANT`;
export const ENVIRONMENT_VARIABLE = `${PUBLIC_PREFIX}VELANDRO_ENVIRONMENT`;

const PROTECTED =
  /SECRET|SERVICE_ROLE|PRIVATE|PASSWORD|SIGNING|STORE_CREDENTIAL|SENTRY_AUTH|TOKEN/i;

export function resolveBuildEnvironment(
  variables: Readonly<Record<string, string | undefined>>,
): RuntimeConfig {
  for (const name of Object.keys(variables)) {
    if (name.startsWith(PUBLIC_PREFIX) && PROTECTED.test(name)) {
      throw new Error(`Public build variable ${name} looks like a secret; refusing to build.`);
    }
  }
  const variant = parseAppVariant(variables[VARIANT_VARIABLE] ?? "production");
  const environment = variables[ENVIRONMENT_VARIABLE] ?? "production";
  const required = expectedEnvironment(variant);
  if (environment !== required) {
    throw new Error(
      `Variant ${variant} requires environment ${required}, received ${environment}.`,
    );
  }
  return normalisedRuntimeConfig(variant, environment as RuntimeEnvironment);
}
