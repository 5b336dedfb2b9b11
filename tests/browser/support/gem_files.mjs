// Small GEM raster files written for the page's tests: any size and plane count, each plane row
// of each scan line coded as bit strings (0x80, count, bytes), which every reader decodes alike.

// A file of width x height pixels and `planes` planes whose pixel (x, y) has the plane value
// value(x, y); pixel size in micrometres; `palette`, when given, the [red, green, blue] words
// (0 to 1000) of each plane value, in an XIMG header.
export function gemFile({
  width,
  height,
  planes = 1,
  value,
  pixelWidth = 372,
  pixelHeight = 372,
  palette,
}) {
  const rowBytes = Math.ceil(width / 8);
  const extension = palette ? [0x5849, 0x4d47, 0, ...palette.flat()] : [];
  const words = [1, 8 + extension.length, planes, 2, pixelWidth, pixelHeight, width, height];
  words.push(...extension);
  const bytes = [];
  for (const word of words) bytes.push(word >> 8, word & 0xff);
  const row = new Uint8Array(rowBytes);
  for (let y = 0; y < height; y++) {
    for (let plane = 0; plane < planes; plane++) {
      row.fill(0);
      for (let x = 0; x < width; x++)
        if ((value(x, y) >> plane) & 1) row[x >> 3] |= 0x80 >> (x & 7);
      for (let at = 0; at < rowBytes; at += 255) {
        const count = Math.min(255, rowBytes - at);
        bytes.push(0x80, count, ...row.subarray(at, at + count));
      }
    }
  }
  return Buffer.from(bytes);
}

// A file whose header names a picture of width x height pixels, and whose data holds one row
// of 8 pixels: for files refused on their header alone.
export function gemHeader(width, height, planes = 1) {
  const bytes = gemFile({ width: 8, height: 1, planes, value: () => 0 });
  bytes.writeUInt16BE(width, 12);
  bytes.writeUInt16BE(height, 14);
  return bytes;
}
