import { APPLICATION_CONTEXT } from "./application-context";

export type PageLocale = "es-MX" | "en";

const ACCOUNT_DELETION_PATHS: Record<PageLocale, string> = {
  "es-MX": "/velandro/eliminar-cuenta",
  en: "/velandro/delete-account",
};

/** The account-deletion page of a language, host and path without the scheme. */
export function accountDeletionPage(locale: PageLocale): string {
  return APPLICATION_CONTEXT.links.accountHost + ACCOUNT_DELETION_PATHS[locale];
}
