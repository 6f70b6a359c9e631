import { defineConfig, loadEnv } from "vite";
import react from "@vitejs/plugin-react";
import {
  DEFAULT_TRANSLATION_SERVICE,
  DEFAULT_WEB_SERVICE,
  TRANSLATION_SERVICE_VARIABLE,
  WEB_SERVICE_VARIABLE,
  serviceOrigin,
} from "./ui/cloud/serviceOrigin.ts";

// The page is built into dist/ at the repository root; the host build packs that folder.
export default defineConfig(({ mode }) => {
  // A service origin that is not https (or http on a loopback host) fails the build here, before
  // a page that would send text or keys over plain http can be packed.
  const env = loadEnv(mode, "ui", "VITE_VORNTEXT_");
  serviceOrigin(WEB_SERVICE_VARIABLE, env[WEB_SERVICE_VARIABLE], DEFAULT_WEB_SERVICE);
  serviceOrigin(
    TRANSLATION_SERVICE_VARIABLE,
    env[TRANSLATION_SERVICE_VARIABLE],
    DEFAULT_TRANSLATION_SERVICE,
  );
  return {
    root: "ui",
    publicDir: "public",
    plugins: [react()],
    clearScreen: false,
    server: { host: "127.0.0.1", port: 1420, strictPort: true },
    build: {
      outDir: "../dist",
      emptyOutDir: true,
      target: "es2022",
      assetsInlineLimit: 0,
      modulePreload: false,
    },
    test: {
      root: ".",
      include: ["ui/**/*.test.{ts,tsx}", "tests/unit/**/*.test.{ts,tsx}"],
      environment: "node",
      // Component tests render the whole workspace; on a loaded machine 5 s is too tight.
      testTimeout: 20_000,
      setupFiles: ["tests/unit/setup.ts"],
    },
  };
});
