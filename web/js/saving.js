// What leaves the page: the PNG file `gemimg convert` writes for a picture (from its rows in the
// PNG form, kept as it was shown, or read once more through the module), the same on the
// clipboard, and the picture's palette as a GIMP palette file.

import { ROWS } from './decoder.js';
import { pngBlob } from './png_file.js';

// Rows are read a few hundred thousand pixels at a time, and the browser gets its thread back
// every few milliseconds, so that saving a large scan freezes nothing.
const PIXELS_PER_READ = 256 * 1024;
const SLICE_MILLISECONDS = 8;

function yieldToBrowser() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Hands on what `slices` gives, giving the browser its thread back every few milliseconds.
async function* paced(slices) {
  let sliceStart = performance.now();
  for (const slice of slices) {
    yield slice;
    if (performance.now() - sliceStart > SLICE_MILLISECONDS) {
      await yieldToBrowser();
      sliceStart = performance.now();
    }
  }
}

// The rows of a picture as its PNG file holds them, kept while the picture is read to be shown
// (PictureReader.read's png), so that saving it reads nothing again. Complete once every row
// the module delivers is in. A cut file's PNG has the rows the module makes up past the data's
// end too, which a shown picture never reads; and a picture whose PNG rows come to more than the
// page keeps (kMaxKeptPngBytes, web/wasm/page_limits.h), a large scan in colour, is not held
// twice while it is shown. Those are read once more when saved.
export class KeptPngRows {
  constructor(picture) {
    this.picture = picture;
    this.slices = [];
    this.complete = false;
  }

  // `png`: the rows of a read, a view of the module's memory, copied here.
  add(png) {
    this.slices.push(png.slice());
  }
}

// The rows of a reader of the PNG form, as it reads them.
async function* rowsReadAgain(reader) {
  const { picture } = reader.description;
  const rowsPerRead = Math.max(1, Math.floor(PIXELS_PER_READ / picture.width));
  function* slices() {
    while (reader.state === 'reading') {
      const { rows: count, pixels } = reader.read(rowsPerRead);
      if (count === 0) break;
      // A copy: the module's memory is reused by the next read.
      yield new Uint8Array(pixels);
    }
  }
  yield* paced(slices());
}

// The PNG file of the GEM file in `blob`, as gemimg writes it: the same colour type, depth,
// palette, pHYs and rows (every row the module delivers, a cut file's included). From `kept`
// (KeptPngRows) where they are complete, else from the file read once more.
export async function faithfulPng(decoder, blob, kept = null) {
  if (kept?.complete) {
    const { picture } = kept;
    return pngBlob(picture.png, picture.palette, picture.width, picture.height, paced(kept.slices));
  }
  const reader = await decoder.open(new Uint8Array(await blob.arrayBuffer()), ROWS.png);
  try {
    if (reader.state !== 'reading') throw new Error(reader.description.message);
    const { picture } = reader.description;
    const rows = rowsReadAgain(reader);
    const png = await pngBlob(picture.png, picture.palette, picture.width, picture.height, rows);
    if (reader.state !== 'done' && reader.state !== 'data-ran-out')
      throw new Error(reader.describe().message);
    return png;
  } finally {
    reader.close();
  }
}

// A GIMP palette (.gpl) of the first `entries` colours of `palette` (red, green and blue bytes
// each), entry n named after index n.
export function gimpPalette(name, palette, entries) {
  const lines = ['GIMP Palette', `Name: ${name}`, `Columns: ${Math.min(16, entries)}`, '#'];
  for (let index = 0; index < entries; index++) {
    const [r, g, b] = palette.subarray(3 * index, 3 * index + 3);
    lines.push(
      `${String(r).padStart(3)} ${String(g).padStart(3)} ${String(b).padStart(3)}\tIndex ${index}`,
    );
  }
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
