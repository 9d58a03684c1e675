// The screens the shell shows by route. A route without a screen shows the shell alone.
import type { ComponentType } from "react";
import type { RouteName } from "../navigation/routes";
import { PreflightScreen } from "../screens/preflight/preflight-screen";

export type ScreenTable = Partial<Readonly<Record<RouteName, ComponentType>>>;

export const NO_SCREENS: ScreenTable = Object.freeze({});

/** The screens built so far; the pre-ride screen waits for the host that brings its controller. */
export const APP_SCREENS: ScreenTable = Object.freeze({
  "preflight/[versionId]": PreflightScreen,
});
