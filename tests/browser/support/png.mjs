// PNG files read back for the tests: the header's colour type and depth, the palette, pHYs,
// the rows as stored (unfiltered), and the pixels as RGBA. Enough of PNG for the files gemimg
// and the page write, and the browser puts on the clipboard (grey, palette, RGB and RGBA of
// 8 bits or fewer, not interlaced).
import zlib from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The rows of the inflated image data, each without its filter byte and unfiltered.
function unfilter(data, rowBytes, height, pixelBytes) {
  const rows = [];
  let previous = Buffer.alloc(rowBytes);
  for (let y = 0; y < height; y++) {
    const at = y * (rowBytes + 1);
    const filter = data[at];
    const row = Buffer.from(data.subarray(at + 1, at + 1 + rowBytes));
    for (let i = 0; i < rowBytes; i++) {
      const left = i >= pixelBytes ? row[i - pixelBytes] : 0;
      const up = previous[i];
      const upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
      const add = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      if (add === undefined) throw new Error(`row ${y} has filter ${filter}`);
      row[i] = (row[i] + add) & 0xff;
    }
    rows.push(row);
    previous = row;
  }
  return rows;
}

export function readPng(bytes) {
  const buffer = Buffer.from(bytes);
  if (!buffer.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file');
  const png = { palette: [], phys: null, chunks: [] };
  const idat = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const data = buffer.subarray(at + 8, at + 8 + length);
    png.chunks.push(type);
    if (type === 'IHDR') {
      png.width = data.readUInt32BE(0);
      png.height = data.readUInt32BE(4);
      png.bitDepth = data[8];
      png.colourType = data[9];
      png.interlace = data[12];
    } else if (type === 'PLTE') {
      for (let i = 0; i < length; i += 3)
        png.palette.push(`#${data.subarray(i, i + 3).toString('hex')}`);
    } else if (type === 'pHYs') {
      png.phys = { x: data.readUInt32BE(0), y: data.readUInt32BE(4), unit: data[8] };
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const channels = CHANNELS[png.colourType];
  png.rowBytes = Math.ceil((png.width * channels * png.bitDepth) / 8);
  const pixelBytes = Math.max(1, (channels * png.bitDepth) / 8);
  png.rows = unfilter(zlib.inflateSync(Buffer.concat(idat)), png.rowBytes, png.height, pixelBytes);
  return png;
}

// The pixels of rows [top, bottom) and columns [left, right) as RGBA.
export function rgbaOf(png, left = 0, top = 0, right = png.width, bottom = png.height) {
  const out = Buffer.alloc((right - left) * (bottom - top) * 4);
  const depth = png.bitDepth;
  const sample = (row, index) => {
    if (depth === 8) return row[index];
    const bit = index * depth;
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
  };
  const palette = png.palette.map((hex) => Buffer.from(hex.slice(1), 'hex'));
  let o = 0;
  for (let y = top; y < bottom; y++) {
    const row = png.rows[y];
    for (let x = left; x < right; x++, o += 4) {
      if (png.colourType === 3) {
        palette[sample(row, x)].copy(out, o);
      } else if (png.colourType === 0) {
        const level = Math.round((sample(row, x) * 255) / ((1 << depth) - 1));
        out[o] = out[o + 1] = out[o + 2] = level;
      } else if (png.colourType === 2) {
        row.copy(out, o, 3 * x, 3 * x + 3);
      } else if (png.colourType === 6 && depth === 8) {
        row.copy(out, o, 4 * x, 4 * x + 4);
        continue;
      } else {
        throw new Error(`colour type ${png.colourType} is not read here`);
      }
      out[o + 3] = 255;
    }
  }
  return out;
}
