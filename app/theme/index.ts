export * from "./colors";
export * from "./tokens";
export * from "./layout-rules";
export * from "./theme-scope";
export * from "./use-layout-class";
export * from "./window-metrics";
export * from "./scope-variables";
export * from "./fonts";
