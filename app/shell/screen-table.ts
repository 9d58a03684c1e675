// The screens the shell shows by route. A route without a screen shows the shell alone.
import type { ComponentType } from "react";
import type { RouteName } from "../navigation/routes";

export type ScreenTable = Partial<Readonly<Record<RouteName, ComponentType>>>;

export const NO_SCREENS: ScreenTable = Object.freeze({});
