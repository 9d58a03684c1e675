// The variant the bundle was built for, read where the bundler folds it to a constant, so
// code behind `BUILT_WITH_DEV_TOOLS` is left out of a release bundle altogether.
declare global {
  interface ImportMetaEnv {
    readonly VITE_VELANDRO_VARIANT?: string;
  }
  interface ImportMeta {
    readonly env: ImportMetaEnv;
  }
}

const BUILT_VARIANT = import.meta.env.VITE_VELANDRO_VARIANT;

export const BUILT_WITH_DEV_TOOLS: boolean =
  BUILT_VARIANT === "development" || BUILT_VARIANT === "internal";
