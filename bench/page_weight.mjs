// Where a web process's memory goes, beside its total: the JavaScript heap (from the engine's own
// collection log, which the driver's environment switches on), the pictures the page decoded, the
// web fonts it loaded and the system's font files it maps.
import { closeSync, openSync, readSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { systemFontsMb } from "./window_memory.mjs";

/** Environment for the driver under which the engine logs each collection with the heap's size. */
export const heapLogEnvironment = { JSC_logGC: "1" };

const webFiles = fileURLToPath(new URL("../web/dist/", import.meta.url));

// A picture is decoded once per source, four bytes a pixel, at its own size whatever size it is
// drawn at; what it would take decoded at the size drawn is reported beside it.
const pageWeightScript = `
  const pictures = new Map();
  for (const image of document.images) {
    if (!image.complete || image.naturalWidth === 0) continue;
    const drawn = Math.ceil(image.clientWidth * devicePixelRatio) * Math.ceil(image.clientHeight * devicePixelRatio);
    const known = pictures.get(image.currentSrc);
    pictures.set(image.currentSrc, {
      decoded: image.naturalWidth * image.naturalHeight * 4,
      drawn: Math.max(known?.drawn ?? 0, drawn * 4),
    });
  }
  // The web fonts loaded: each loaded face's file, from the style sheet's rule that declares it.
  const unquoted = (family) => family.replace(/^["']|["']$/g, "");
  const loaded = [...document.fonts].filter((face) => face.status === "loaded");
  const fonts = new Set();
  for (const sheet of document.styleSheets) {
    let rules = [];
    try {
      rules = [...sheet.cssRules];
    } catch {
      continue;
    }
    for (const rule of rules) {
      if (!(rule instanceof CSSFontFaceRule)) continue;
      const style = rule.style;
      const face = loaded.find((candidate) =>
        unquoted(candidate.family) === unquoted(style.getPropertyValue("font-family")) &&
        candidate.weight === (style.getPropertyValue("font-weight") || "normal") &&
        candidate.style === (style.getPropertyValue("font-style") || "normal") &&
        candidate.unicodeRange === (style.getPropertyValue("unicode-range") || "U+0-10FFFF"));
      const source = /url\\(["']?([^"')]+)/.exec(style.getPropertyValue("src"));
      if (face && source) fonts.add(new URL(source[1], sheet.href ?? location.href).href);
    }
  }
  return { pictures: [...pictures.values()], fonts: [...fonts] };`;

// A web font is held unpacked: a WOFF or WOFF2 file names its unpacked size in its header.
function unpackedFontBytes(url) {
  const address = new URL(url);
  const file = address.protocol === "file:" ? fileURLToPath(address) : join(webFiles, address.pathname);
  try {
    const header = Buffer.alloc(20);
    const handle = openSync(file, "r");
    readSync(handle, header, 0, 20, 0);
    closeSync(handle);
    const signature = header.toString("latin1", 0, 4);
    return signature === "wOFF" || signature === "wOF2" ? header.readUInt32BE(16) : statSync(file).size;
  } catch {
    return 0;
  }
}

// The heap's size after the last collection logged since `from` in the driver's log.
function lastHeapMb(log, from) {
  const sizes = [...log.slice(from).matchAll(/=> (\d+)kb, p=/g)];
  return sizes.length === 0 ? null : Number(sizes.at(-1)[1]) / 1024;
}

const mb = (bytes) => bytes / 1_048_576;

/** The web process's weights in MB for the newest window of `binary`, shown in `page`; `logFrom`
 * is where that window's part of the driver's log begins. */
export async function pageWeight(page, binary, driver, logFrom) {
  const { pictures, fonts } = await page.execute(pageWeightScript);
  return {
    heap: lastHeapMb(driver.log(), logFrom),
    pictures: pictures.length,
    decoded: mb(pictures.reduce((sum, picture) => sum + picture.decoded, 0)),
    drawn: mb(pictures.reduce((sum, picture) => sum + picture.drawn, 0)),
    webFonts: fonts.length,
    webFontsMb: mb(fonts.reduce((sum, url) => sum + unpackedFontBytes(url), 0)),
    systemFonts: systemFontsMb(binary),
  };
}

export const formatWeight = (weight) =>
  `JavaScript heap ${weight.heap === null ? "not collected yet" : `${weight.heap.toFixed(1)} MB at its last collection`}, ` +
  `${weight.pictures} pictures decoded ${weight.decoded.toFixed(1)} MB (${weight.drawn.toFixed(1)} MB at the size drawn), ` +
  `${weight.webFonts} web fonts ${weight.webFontsMb.toFixed(1)} MB unpacked, system font files ${weight.systemFonts.toFixed(1)} MB`;
