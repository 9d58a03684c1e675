export * from "./figures";
export * from "./dates";
export * from "./copy";
export * from "./chart-buckets";
