import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import type { Plugin } from "vite";
import type { OutputBundle, OutputChunk } from "rollup";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The native shell embeds dist/ as it is and names each font file in its asset table by family and
// subset, so the variable-font files drop the "-wght-normal" that the font package puts in theirs.
const fontFileNames: Readonly<Record<string, string>> = {
  "manrope-latin-wght-normal.woff2": "manrope-latin",
  "manrope-latin-ext-wght-normal.woff2": "manrope-latin-ext",
  "noto-sans-devanagari-devanagari-wght-normal.woff2": "noto-sans-devanagari",
};

// The window opens on the dashboard, a lazy route: left alone, its chunk (charts included) is only
// asked for once the entry script has run and the router has matched, one request after the other.
// Naming it in the document lets the page fetch and compile it while the entry script still runs.
// The body font is named too, so the first text is drawn in it instead of being swapped in later.
const START_PAGE_MODULE = "/src/pages/dashboard/DashboardPage.tsx";
const BODY_FONT = "manrope-latin";

function startPagePreload(): Plugin {
  return {
    name: "ferovanta-start-page-preload",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const bundle: OutputBundle | undefined = context.bundle;
        if (bundle === undefined) return [];
        const chunks = Object.values(bundle).filter((item): item is OutputChunk => item.type === "chunk");
        const entry = chunks.find((chunk) => chunk.isEntry);
        const start = chunks.find((chunk) => chunk.facadeModuleId?.endsWith(START_PAGE_MODULE) === true);
        if (entry === undefined || start === undefined) {
          throw new Error(`the start page ${START_PAGE_MODULE} has no chunk of its own to preload`);
        }
        const byName = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
        // The start page's chunk and what it imports, less what the entry already brings.
        const loaded = new Set([entry.fileName, ...entry.imports]);
        const wanted: string[] = [];
        const visit = (fileName: string) => {
          if (loaded.has(fileName)) return;
          loaded.add(fileName);
          wanted.push(fileName);
          for (const imported of byName.get(fileName)?.imports ?? []) visit(imported);
        };
        visit(start.fileName);
        // Exactly the family's latin file, not a subset whose name starts the same ("-latin-ext").
        const bodyFontFile = new RegExp(`^assets/${BODY_FONT}-[A-Za-z0-9_-]{8}\\.woff2$`);
        const font = Object.values(bundle).find((item) => item.type === "asset" && bodyFontFile.test(item.fileName));
        if (font === undefined) throw new Error(`no ${BODY_FONT} font file to preload`);
        return [
          ...wanted.map((fileName) => ({
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: true, href: `/${fileName}` },
            injectTo: "head" as const,
          })),
          {
            tag: "link",
            attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: `/${font.fileName}` },
            injectTo: "head" as const,
          },
        ];
      },
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), startPagePreload()],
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
    // Vitest keeps one core for itself by default, which on a two-core machine leaves a single
    // worker running the files one after another while the main process mostly waits for it.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    minWorkers: 1,
  },
});
