// Checks the built page against what the desktop window allows and expects, so a build that
// would load blank under the window's Content-Security-Policy fails here instead of at run time.
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

const dist = join(process.argv[2] ?? new URL("../dist/", import.meta.url).pathname, "/");
const problems = [];

const html = readFileSync(join(dist, "index.html"), "utf8");
for (const [tag, attributes, body] of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
  if (body.trim() !== "") problems.push(`index.html has an inline script: ${tag.slice(0, 80)}`);
  if (!/\bsrc="\/assets\/[^"]+\.js"/.test(attributes)) problems.push(`script without an /assets/ source: ${tag}`);
  if (!/\btype="module"/.test(attributes)) problems.push(`script that is not a module: ${tag}`);
}
// The window opens on the dashboard: its chunk and the body font are fetched with the entry
// script, not after it has run.
if (!/<link rel="modulepreload" crossorigin href="\/assets\/DashboardPage-[A-Za-z0-9_-]{8}\.js">/.test(html)) {
  problems.push("index.html does not preload the dashboard's chunk");
}
if (!/<link rel="preload" as="font" type="font\/woff2" crossorigin href="\/assets\/manrope-latin-[A-Za-z0-9_-]{8}\.woff2">/.test(html)) {
  problems.push("index.html does not preload the body font");
}
if (/\son[a-z]+\s*=/i.test(html)) problems.push("index.html has an inline event handler attribute");
if (/javascript:/i.test(html)) problems.push("index.html has a javascript: URL");

const files = readdirSync(dist, { recursive: true, withFileTypes: true })
  .filter((entry) => entry.isFile())
  .map((entry) => join(entry.parentPath, entry.name).slice(dist.length));
for (const file of files) {
  if (file !== "index.html" && !/^assets\/[a-z0-9-]+-[A-Za-z0-9_-]{8}\.(js|css|woff2)$/i.test(file)) {
    problems.push(`unexpected or unhashed file: ${file}`);
  }
}

for (const css of files.filter((file) => file.endsWith(".css"))) {
  if (/url\(\s*["']?data:/i.test(readFileSync(join(dist, css), "utf8"))) {
    problems.push(`${css} inlines a data: URL; fonts and images must be files`);
  }
}

const fonts = files.filter((file) => file.endsWith(".woff2")).map((file) => file.replace(/-[^-]+$/, "")).sort();
const expectedFonts = ["assets/manrope-latin", "assets/manrope-latin-ext", "assets/noto-sans-devanagari"];
if (JSON.stringify(fonts) !== JSON.stringify(expectedFonts)) {
  problems.push(`font files are ${fonts.join(", ") || "none"}; expected ${expectedFonts.join(", ")}`);
}

if (problems.length > 0) {
  console.error(`dist check failed:\n  ${problems.join("\n  ")}`);
  process.exit(1);
}
console.log(`dist check passed: ${files.length} files, no inline script, fonts as files`);
