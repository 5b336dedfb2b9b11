// The decoder is gemimg.wasm: the filter module, the picture layer and the entry layer that this
// file calls (web/wasm/entry.h). Nothing here decodes or colours: it moves bytes into the
// module's memory and rows out of it.
//
// WebAssembly memory only grows, so a large file gets an instance of its own, dropped (and its
// memory with it) once the file is closed; small files share one instance.

const STATES = ['empty', 'refused', 'failed', 'reading', 'done', 'data-ran-out'];

// The forms of a reader's rows (GEMIMG_ROWS_* of entry.h).
export const ROWS = { rgba: 0, png: 1, reduced: 2 };

// Files larger than this are read in an instance of their own.
const SHARED_INSTANCE_MAX_FILE = 16 << 20;

async function wasmBytes() {
  if (typeof GEMIMG_WASM_HEX === 'string') {
    const bytes = new Uint8Array(GEMIMG_WASM_HEX.length / 2);
    for (let i = 0; i < bytes.length; i++)
      bytes[i] = parseInt(GEMIMG_WASM_HEX.substr(2 * i, 2), 16);
    return bytes;
  }
  const url = new URL('gemimg.wasm', document.baseURI);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url} answered ${response.status} ${response.statusText}`);
  return response.arrayBuffer();
}

// Starts gemimg.wasm. The single-file page carries it in itself (GEMIMG_WASM_HEX, written by
// web/single_file.cmake); the served page fetches it from beside itself. It needs nothing from
// the page. `onMemory` hears the bytes all live instances hold whenever that changes.
export async function loadDecoder(onMemory = () => {}) {
  const module = await WebAssembly.compile(await wasmBytes());
  const decoder = new Decoder(module, onMemory);
  decoder.shared = await decoder.instantiate();
  decoder.reportMemory();
  return decoder;
}

function textAt(exports, start) {
  const memory = new Uint8Array(exports.memory.buffer);
  const end = memory.indexOf(0, start);
  return new TextDecoder().decode(memory.subarray(start, end));
}

export class Decoder {
  constructor(module, onMemory) {
    this.module = module;
    this.onMemory = onMemory;
    this.own = new Set(); // instances of single large files, while they are open
  }

  async instantiate() {
    const instance = await WebAssembly.instantiate(this.module, {});
    // A reactor's constructors run once, before any other call.
    instance.exports._initialize();
    return instance.exports;
  }

  memoryBytes() {
    let bytes = this.shared.memory.buffer.byteLength;
    for (const exports of this.own) bytes += exports.memory.buffer.byteLength;
    return bytes;
  }

  reportMemory() {
    this.onMemory(this.memoryBytes());
  }

  // What the first bytes of `blob` say (web/wasm/description.cpp): whether the page takes the
  // file on ("fits", "refused", "too-large") and its header's facts.
  async probe(blob) {
    const exports = this.shared;
    const start = new Uint8Array(await blob.slice(0, exports.gemimg_probe_size()).arrayBuffer());
    new Uint8Array(exports.memory.buffer, exports.gemimg_probe_bytes(), start.length).set(start);
    return JSON.parse(textAt(exports, exports.gemimg_probe(start.length, blob.size)));
  }

  // A reader over a copy of the file's bytes, held in the module's memory until close().
  async open(bytes, form) {
    const own = bytes.length > SHARED_INSTANCE_MAX_FILE;
    const exports = own ? await this.instantiate() : this.shared;
    if (own) this.own.add(exports);
    const reader = new PictureReader(exports, bytes, form, () => {
      if (own) this.own.delete(exports);
      this.reportMemory();
    });
    this.reportMemory();
    return reader;
  }
}

export class PictureReader {
  constructor(exports, bytes, form, onClose) {
    this.exports = exports;
    this.form = form;
    this.onClose = onClose;
    this.view = exports.gemimg_view_new(bytes.length, form);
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
    this.palette = null;
    this.description = this.describe();
    const { picture } = this.description;
    if (picture) {
      // A copy: the module's memory may move as it grows.
      const start = exports.gemimg_view_palette(this.view);
      const bytes = 3 * picture.paletteEntries;
      this.palette = new Uint8Array(exports.memory.buffer, start, start ? bytes : 0).slice();
      picture.palette = this.palette;
    }
  }

  // The file's facts and how far reading has come (web/wasm/description.cpp); its picture's
  // palette is picture.palette, red, green and blue bytes of each of picture.paletteEntries.
  describe() {
    if (this.view === 0) return this.description;
    this.description = JSON.parse(
      textAt(this.exports, this.exports.gemimg_view_describe(this.view)),
    );
    if (this.description.picture && this.palette) this.description.picture.palette = this.palette;
    return this.description;
  }

  // The reduced form: the size of the reduced picture, once open.
  reduceTo(width, height) {
    if (this.view === 0 || this.exports.gemimg_view_reduce_to(this.view, width, height) !== 1)
      return false;
    this.describe();
    return true;
  }

  // Up to maxRows more rows: { rows, pixels, png }, pixels being their bytes (RGBA, or PNG rows
  // of description.picture.png.rowBytes), png the same rows as PNG rows beside RGBA ones, where
  // the module keeps them (null where not): views of the module's memory that stay valid only
  // until the next call into the module. The reduced form gives no pixels here.
  read(maxRows) {
    if (this.view === 0 || this.state !== 'reading') return { rows: 0, pixels: null, png: null };
    const rows = this.exports.gemimg_view_read(this.view, maxRows);
    this.state = STATES[this.exports.gemimg_view_state(this.view)];
    if (rows === 0 || this.form === ROWS.reduced) return { rows, pixels: null, png: null };
    const { buffer } = this.exports.memory;
    const bytes = rows * this.exports.gemimg_view_row_bytes(this.view);
    const start = this.exports.gemimg_view_pixels(this.view);
    const pngStart = this.exports.gemimg_view_png_pixels(this.view);
    const pngBytes = rows * this.description.picture.png.rowBytes;
    return {
      rows,
      pixels: new Uint8ClampedArray(buffer, start, bytes),
      png: pngStart ? new Uint8Array(buffer, pngStart, pngBytes) : null,
    };
  }

  // The reduced form: { rows, pixels }, the rows finished so far and the whole reduced picture's
  // RGBA, valid until the next call into the module.
  reduced() {
    const { width, height } = this.description.reduced;
    const start = this.exports.gemimg_view_pixels(this.view);
    return {
      rows: this.exports.gemimg_view_reduced_rows(this.view),
      pixels: new Uint8ClampedArray(this.exports.memory.buffer, start, width * height * 4),
    };
  }

  close() {
    if (this.view !== 0) this.exports.gemimg_view_delete(this.view);
    this.view = 0;
    const onClose = this.onClose;
    this.onClose = null;
    onClose?.();
  }
}
