// The headers of the library and history stacks, by route.
import type { RouteName, TabName } from "../navigation/routes";

export interface StackScreenOptions {
  readonly header: boolean;
  /** Key path of the title; "" for an empty title. */
  readonly titleKey: string;
}

export interface StackDefinition {
  /** Where the back button goes when the navigator cannot go back. */
  readonly fallback: string;
  readonly screens: Partial<Readonly<Record<RouteName, StackScreenOptions>>>;
}

export const STACKS: Partial<Readonly<Record<TabName, StackDefinition>>> = Object.freeze({
  library: {
    fallback: "/library",
    screens: {
      library: { header: false, titleKey: "" },
      "create-workout": { header: true, titleKey: "generated.create" },
      "preflight/[versionId]": { header: true, titleKey: "preflight.title" },
      "results/[rideId]": { header: true, titleKey: "results.title" },
      "workout/[versionId]": { header: true, titleKey: "" },
    },
  },
  history: {
    fallback: "/history",
    screens: {
      "history/index": { header: false, titleKey: "history.title" },
      "history/[rideId]": { header: true, titleKey: "results.title" },
    },
  },
});
