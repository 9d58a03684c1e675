import { APPLICATION_CONTEXT } from "./application-context";

export type PageLocale = "es-MX" | "en";

const { spotifyHost, siteHost, accountHost } = APPLICATION_CONTEXT.links;

const ACCOUNT_DELETION_PATHS: Record<PageLocale, string> = {
  "es-MX": "/velandro/eliminar-cuenta",
  en: "/velandro/delete-account",
};

const PRIVACY_POLICY_PATHS: Record<PageLocale, string> = {
  "es-MX": "/privacidad",
  en: "/privacy",
};

/** The account-deletion page of a language, host and path without the scheme. */
export function accountDeletionPage(locale: PageLocale): string {
  return accountHost + ACCOUNT_DELETION_PATHS[locale];
}

/** The maker's privacy policy in a language. */
export function privacyPolicyUrl(locale: PageLocale): string {
  return `https://${siteHost}${PRIVACY_POLICY_PATHS[locale]}`;
}

/** The start page of the music player's web app. */
export const SPOTIFY_PLAYER_URL = `https://${spotifyHost}/`;

/** Every URL the page can hand to `open_link`; the host opens these and nothing else. */
export const OPENABLE_LINKS: readonly string[] = [
  SPOTIFY_PLAYER_URL,
  privacyPolicyUrl("en"),
  privacyPolicyUrl("es-MX"),
  `https://${accountDeletionPage("en")}`,
  `https://${accountDeletionPage("es-MX")}`,
];
