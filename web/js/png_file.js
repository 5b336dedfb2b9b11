// A PNG file from rows that are already in PNG's form (the picture layer's PNG form, which
// gemimg follows too): this writes only the container, its chunks and their checksums, and
// leaves the compression to the browser's CompressionStream, whose "deflate" is PNG's zlib.

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// Compressed data is cut into IDAT chunks of this size, as PNG writers usually do.
const IDAT_BYTES = 1 << 18;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) crc = CRC_TABLE[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const bytes = new Uint8Array(12 + data.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) bytes[4 + i] = type.charCodeAt(i);
  bytes.set(data, 8);
  view.setUint32(8 + data.length, crc32(bytes.subarray(4, 8 + data.length)));
  return bytes;
}

function words(...values) {
  const bytes = new Uint8Array(4 * values.length);
  values.forEach((value, i) => new DataView(bytes.buffer).setUint32(4 * i, value));
  return bytes;
}

function headerChunks(form, palette, width, height) {
  const ihdr = new Uint8Array(13);
  ihdr.set(words(width, height));
  ihdr.set([form.bitDepth, form.colourType, 0, 0, 0], 8);
  const chunks = [chunk('IHDR', ihdr)];
  if (form.paletteEntries > 0)
    chunks.push(chunk('PLTE', palette.subarray(0, 3 * form.paletteEntries)));
  if (form.pixelsPerMetre.length === 2) {
    const phys = new Uint8Array(9);
    phys.set(words(...form.pixelsPerMetre));
    phys[8] = 1; // the unit is the metre
    chunks.push(chunk('pHYs', phys));
  }
  return chunks;
}

// The PNG file of a picture of `form` (description.picture.png) and `palette` (its red, green
// and blue bytes, description.picture.palette), whose rows come from `rows`, an async iterable
// of Uint8Arrays holding whole rows of form.rowBytes each.
export async function pngBlob(form, palette, width, height, rows) {
  const compression = new CompressionStream('deflate');
  const compressed = new Response(compression.readable).arrayBuffer();
  const writer = compression.writable.getWriter();
  for await (const bytes of rows) {
    const count = bytes.length / form.rowBytes;
    // Each row is led by its filter byte: 0, none.
    const filtered = new Uint8Array(count * (form.rowBytes + 1));
    for (let r = 0; r < count; r++)
      filtered.set(
        bytes.subarray(r * form.rowBytes, (r + 1) * form.rowBytes),
        r * (form.rowBytes + 1) + 1,
      );
    await writer.write(filtered);
  }
  await writer.close();
  const data = new Uint8Array(await compressed);
  const parts = [new Uint8Array(SIGNATURE), ...headerChunks(form, palette, width, height)];
  for (let at = 0; at < data.length || at === 0; at += IDAT_BYTES)
    parts.push(chunk('IDAT', data.subarray(at, at + IDAT_BYTES)));
  parts.push(chunk('IEND', new Uint8Array(0)));
  return new Blob(parts, { type: 'image/png' });
}
