// The web pages the page may ask the host to open. Their hosts are settings of the build, kept
// in the context file that the host build reads too; the host opens nothing else.
import context from "../../context.json";

const { spotifyHost, siteHost, accountHost } = context.links;

export const LINKS = {
  spotifyPlayer: `https://${spotifyHost}/`,
  privacyPolicy: {
    en: `https://${siteHost}/privacy`,
    es: `https://${siteHost}/privacidad`,
  },
  /** The account-deletion page without its scheme, as the sign-in screen shows it. */
  accountDeletionPage: {
    en: `${accountHost}/velandro/delete-account`,
    es: `${accountHost}/velandro/eliminar-cuenta`,
  },
} as const;

/** Every URL the page can hand to `open_link`. */
export const OPENABLE_LINKS: readonly string[] = [
  LINKS.spotifyPlayer,
  LINKS.privacyPolicy.en,
  LINKS.privacyPolicy.es,
  `https://${LINKS.accountDeletionPage.en}`,
  `https://${LINKS.accountDeletionPage.es}`,
];
