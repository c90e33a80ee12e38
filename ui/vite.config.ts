import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The native shell embeds dist/ as it is and names each font file in its asset table by family and
// subset, so the variable-font files drop the "-wght-normal" that the font package puts in theirs.
const fontFileNames: Readonly<Record<string, string>> = {
  "manrope-latin-wght-normal.woff2": "manrope-latin",
  "manrope-latin-ext-wght-normal.woff2": "manrope-latin-ext",
  "noto-sans-devanagari-devanagari-wght-normal.woff2": "noto-sans-devanagari",
};

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // The window's policy allows fonts and images from 'self' only, and the shell serves every file
    // from its own table, so nothing is inlined as a data: URL.
    assetsInlineLimit: 0,
    // The polyfill is an inline script, which the policy (script-src 'self') would block.
    modulePreload: { polyfill: false },
    target: "es2022",
    // Served from the program's own memory, not over a network: one larger chunk costs nothing.
    chunkSizeWarningLimit: 800,
    rollupOptions: {
      onwarn(warning, warn) {
        // zod's sources carry explanatory comments where Rollup expects pure annotations; harmless.
        if (warning.code === "INVALID_ANNOTATION" && warning.id?.includes("/node_modules/zod/")) {
          return;
        }
        warn(warning);
      },
      output: {
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: (asset) => {
          const fontName = fontFileNames[asset.names[0] ?? ""];
          return fontName === undefined
            ? "assets/[name]-[hash][extname]"
            : `assets/${fontName}-[hash][extname]`;
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    unstubGlobals: true,
    testTimeout: 30000,
  },
});
