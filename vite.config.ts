import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The page is built into dist/ at the repository root; the host build packs that folder.
export default defineConfig({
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
  },
});
