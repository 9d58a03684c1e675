import { defineConfig, loadEnv } from "vite";
import { fileURLToPath } from "node:url";
import { PUBLIC_PREFIX, resolveBuildEnvironment } from "../../../app/config/build-environment";
import { fontAssets } from "./font-assets";

const root = fileURLToPath(new URL(".", import.meta.url));

// The page bundle that the host embeds. Asset names carry content hashes; only index.html
// and metadata.json have fixed paths.
export default defineConfig(({ mode }) => {
  // Every public variable goes into the bundle: refuse secret-looking ones before building.
  resolveBuildEnvironment(loadEnv(mode, root, PUBLIC_PREFIX));
  return {
    root,
    base: "/",
    envPrefix: PUBLIC_PREFIX,
    plugins: [fontAssets()],
    publicDir: fileURLToPath(new URL("./public", import.meta.url)),
    build: {
      outDir: fileURLToPath(new URL("../../../build/web", import.meta.url)),
      emptyOutDir: true,
      target: "es2022",
      modulePreload: { polyfill: false },
      sourcemap: false,
      assetsInlineLimit: 0,
    },
  };
});
