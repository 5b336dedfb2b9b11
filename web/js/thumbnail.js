// A card's thumbnail: the picture read through the module in the reduced form, its rows drawn
// on a small canvas as they are finished, then kept as a small PNG image, which costs the page
// little while it is off screen.

import { ROWS } from './decoder.js';

// The reduced picture fits this many pixels a side (twice a card's picture box, for screens
// of two pixels to the CSS pixel).
export const THUMBNAIL_BOX = 160;
const REDUCED_SIDE = 2 * THUMBNAIL_BOX;
const PIXELS_PER_STEP = 64 * 1024;

export class ThumbnailTask {
  // `onDone(task)` hears when it is finished, one way or another.
  constructor({ entry, decoder, loop, aspect, onDone }) {
    this.entry = entry;
    this.decoder = decoder;
    this.loop = loop;
    this.aspect = aspect;
    this.onDone = onDone;
    this.drawn = 0;
    this.canvas = null;
    this.url = null; // the thumbnail's PNG, once done
  }

  async start() {
    try {
      const bytes = new Uint8Array(await this.entry.blob.arrayBuffer());
      if (this.cancelled) return this.end();
      this.reader = await this.decoder.open(bytes, ROWS.reduced);
    } catch (error) {
      this.entry.error = `The file could not be read: ${error.message}`;
      return this.end();
    }
    if (this.cancelled || this.reader.state !== 'reading') return this.end();
    const { width, height } = this.reader.description.picture;
    // Reduced within the box, as the picture is shown (its pixel shape included), but no
    // further than the box needs: a small icon keeps every pixel.
    const scale = Math.min(1, REDUCED_SIDE / width, REDUCED_SIDE / (height * this.aspect));
    const side = (length) => Math.max(1, Math.round(length * scale));
    if (!this.reader.reduceTo(side(width), side(height))) return this.end();
    const reduced = this.reader.description.reduced;
    this.canvas = document.createElement('canvas');
    this.canvas.width = reduced.width;
    this.canvas.height = reduced.height;
    this.context = this.canvas.getContext('2d');
    this.rowsPerStep = Math.max(1, Math.floor(PIXELS_PER_STEP / width));
    this.onCanvas?.(this.canvas);
    this.loop.add(this);
    return undefined;
  }

  step() {
    if (this.cancelled) {
      this.end();
      return false;
    }
    this.reader.read(this.rowsPerStep);
    const { rows, pixels } = this.reader.reduced();
    if (rows > this.drawn) {
      const width = this.canvas.width;
      const part = pixels.subarray(this.drawn * width * 4, rows * width * 4);
      this.context.putImageData(new ImageData(part, width, rows - this.drawn), 0, this.drawn);
      this.drawn = rows;
    }
    if (this.reader.state === 'reading') return true;
    this.end();
    return false;
  }

  end() {
    if (this.ended) return;
    this.ended = true;
    if (this.reader) {
      this.entry.description = this.reader.describe();
      this.reader.close();
    }
    if (!this.canvas || this.cancelled) {
      this.onDone(this);
      return;
    }
    this.canvas.toBlob((blob) => {
      if (blob && !this.cancelled) this.url = URL.createObjectURL(blob);
      this.onDone(this);
    }, 'image/png');
  }

  cancel() {
    this.cancelled = true;
    this.loop.remove(this);
    // Before its canvas is made, start() is still on its way and ends the task itself.
    if (this.canvas) this.end();
  }
}
