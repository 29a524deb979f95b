// The page's build: SolidJS and Tailwind into web/dist, and the development server.
import { defineConfig } from "vite";
import solid from "vite-plugin-solid";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  root: "web",
  // The build settings (.env) sit beside the package, where the tests read them too.
  envDir: "..",
  plugins: [solid(), tailwindcss()],
  server: { port: 5183, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, target: "es2022" },
  // The probe's worker loads the readers on demand, which needs module chunks.
  worker: { format: "es" },
});
