// Renders the persona illustrations (personas/*.svg) to the WebP pictures the page shows: a 512 × 512
// portrait and a 256 × 256 face cut from the same drawing. Needs rsvg-convert and cwebp (Debian's
// librsvg2-bin and webp). A picture newer than its drawing is left as it is.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const sourceDir = join(webRoot, "personas");
const outDir = join(webRoot, "public", "personas");
// The head and its wreath, in the drawing's own coordinates.
const faceBox = "136 92 240 240";

const mtime = (path) => {
  try {
    return statSync(path).mtimeMs;
  } catch {
    return 0;
  }
};

function render(svg, size, target) {
  const png = join(tmpdir(), `quill-persona-${process.pid}.png`);
  try {
    execFileSync("rsvg-convert", ["-w", String(size), "-h", String(size), "-o", png], { input: svg });
    execFileSync("cwebp", ["-quiet", "-q", "88", png, "-o", target]);
  } finally {
    rmSync(png, { force: true });
  }
}

mkdirSync(outDir, { recursive: true });
for (const name of readdirSync(sourceDir).filter((file) => file.endsWith(".svg"))) {
  const id = name.slice(0, -".svg".length);
  const source = join(sourceDir, name);
  const svg = readFileSync(source, "utf8");
  const pictures = [
    { target: join(outDir, `${id}.webp`), size: 512, svg },
    {
      target: join(outDir, `${id}-face.webp`),
      size: 256,
      svg: svg.replace(/viewBox="[^"]*"/, `viewBox="${faceBox}"`),
    },
  ];
  for (const picture of pictures) {
    if (mtime(picture.target) > mtime(source)) continue;
    render(picture.svg, picture.size, picture.target);
  }
}
