// The decoder is gemimg.wasm: the filter module, the picture layer and the entry layer that this
// file calls (web/wasm/entry.h). Nothing here decodes or colours: it moves bytes into the
// module's memory and RGBA rows out of it.

const STATES = ['empty', 'refused', 'failed', 'reading', 'done', 'data-ran-out'];

// Starts gemimg.wasm. The single-file page carries it in itself (GEMIMG_WASM_HEX, written by
// web/single_file.cmake); the served page fetches it from beside itself. It needs nothing from
// the page.
export async function loadDecoder() {
  let bytes;
  if (typeof GEMIMG_WASM_HEX === 'string') {
    bytes = new Uint8Array(GEMIMG_WASM_HEX.length / 2);
    for (let i = 0; i < bytes.length; i++)
      bytes[i] = parseInt(GEMIMG_WASM_HEX.substr(2 * i, 2), 16);
  } else {
    const url = new URL('gemimg.wasm', document.baseURI);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url} answered ${response.status} ${response.statusText}`);
    bytes = await response.arrayBuffer();
  }
  const { instance } = await WebAssembly.instantiate(bytes, {});
  return new Decoder(instance.exports);
}

export class Decoder {
  constructor(exports) {
    this.exports = exports;
    // A reactor's constructors run once, before any other call.
    exports._initialize();
  }

  // A reader over a copy of the file's bytes, held in the module's memory until close().
  open(bytes) {
    return new PictureReader(this.exports, bytes);
  }
}

export class PictureReader {
  constructor(exports, bytes) {
    this.exports = exports;
    this.view = exports.gemimg_view_new(bytes.length, 0);
    if (this.view === 0) {
      this.state = 'failed';
      this.description = {
        state: 'failed',
        message: `there is not enough memory to hold a file of ${bytes.length} bytes`,
        warnings: [],
      };
      return;
    }
    new Uint8Array(exports.memory.buffer, exports.gemimg_view_file(this.view), bytes.length).set(
      bytes,
    );
    this.state = STATES[exports.gemimg_view_open(this.view)];
    this.description = this.describe();
  }

  // The file's facts and how far reading has come (web/wasm/description.cpp).
  describe() {
    if (this.view === 0) return this.description;
    const start = this.exports.gemimg_view_describe(this.view);
    const memory = new Uint8Array(this.exports.memory.buffer);
    const end = memory.indexOf(0, start);
    this.description = JSON.parse(new TextDecoder().decode(memory.subarray(start, end)));
    return this.description;
  }

  // Up to maxRows more rows: { rows, pixels }, pixels being their RGBA, a view of the module's
  // memory that stays valid only until the next call into the module.
  read(maxRows) {
    if (this.view === 0 || this.state !== 'reading') return { rows: 0, pixels: null };
    const rows = this.exports.gemimg_view_read(this.view, maxRows);
    this.state = STATES[this.exports.gemimg_view_state(this.view)];
    if (rows === 0) return { rows: 0, pixels: null };
    const width = this.description.picture.width;
    const pixels = new Uint8ClampedArray(
      this.exports.memory.buffer,
      this.exports.gemimg_view_pixels(this.view),
      rows * width * 4,
    );
    return { rows, pixels };
  }

  close() {
    if (this.view !== 0) this.exports.gemimg_view_delete(this.view);
    this.view = 0;
  }
}
