import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The grid bench's own bundle: one script that bench/grid-first-render.mjs pours into the running
// window. It goes to dist-bench/, which the program never embeds, so the measuring code never
// ships. React is built for production, as in the program, so its figures compare.
export default defineConfig({
  plugins: [react()],
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  build: {
    outDir: "dist-bench",
    emptyOutDir: true,
    target: "es2022",
    minify: true,
    lib: {
      entry: "bench/gridBench.tsx",
      formats: ["iife"],
      name: "ferovantaGridBench",
      fileName: () => "grid-bench.js",
    },
  },
});
