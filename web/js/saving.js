// What leaves the page: the PNG file `gemimg convert` writes for a picture (its rows read once
// more through the module, in the PNG form), the same on the clipboard, and the picture's
// palette as a GIMP palette file.

import { ROWS } from './decoder.js';
import { pngBlob } from './png_file.js';

// Rows are read a few hundred thousand pixels at a time, and the browser gets its thread back
// every few milliseconds, so that saving a large scan freezes nothing.
const PIXELS_PER_READ = 256 * 1024;
const SLICE_MILLISECONDS = 8;

function yieldToBrowser() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// The PNG file of the GEM file in `blob`, as gemimg writes it: the same colour type, depth,
// palette, pHYs and rows (every row the module delivers, a cut file's included).
export async function faithfulPng(decoder, blob) {
  const reader = await decoder.open(new Uint8Array(await blob.arrayBuffer()), ROWS.png);
  try {
    if (reader.state !== 'reading') throw new Error(reader.description.message);
    const { picture } = reader.description;
    const rowsPerRead = Math.max(1, Math.floor(PIXELS_PER_READ / picture.width));
    async function* rows() {
      let sliceStart = performance.now();
      while (reader.state === 'reading') {
        const { rows: count, pixels } = reader.read(rowsPerRead);
        if (count === 0) break;
        // A copy: the module's memory is reused by the next read.
        yield new Uint8Array(pixels);
        if (performance.now() - sliceStart > SLICE_MILLISECONDS) {
          await yieldToBrowser();
          sliceStart = performance.now();
        }
      }
    }
    const png = await pngBlob(picture.png, picture.width, picture.height, rows());
    if (reader.state !== 'done' && reader.state !== 'data-ran-out')
      throw new Error(reader.describe().message);
    return png;
  } finally {
    reader.close();
  }
}

// A GIMP palette (.gpl) of `colours` ("#rrggbb" each), entry n named after index n.
export function gimpPalette(name, colours) {
  const lines = ['GIMP Palette', `Name: ${name}`, `Columns: ${Math.min(16, colours.length)}`, '#'];
  colours.forEach((hex, index) => {
    const [r, g, b] = [1, 3, 5].map((at) => parseInt(hex.substr(at, 2), 16));
    lines.push(
      `${String(r).padStart(3)} ${String(g).padStart(3)} ${String(b).padStart(3)}\tIndex ${index}`,
    );
  });
  return new Blob([`${lines.join('\n')}\n`], { type: 'text/plain' });
}

export function download(blob, fileName) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
}

// Puts the PNG that `png` (a promise of one) becomes on the clipboard. The promise is handed
// over as it is, so that the click that asked for it still counts when it is ready.
export async function copyPng(png) {
  if (!navigator.clipboard?.write || typeof ClipboardItem === 'undefined')
    throw new Error('this browser cannot put pictures on the clipboard');
  await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
}
