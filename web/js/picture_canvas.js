// A picture drawn on tiles: canvases of bounded size laid edge to edge, so that drawing a few
// rows touches one strip of tiles rather than the whole picture, and a picture may be larger
// than any single canvas a browser allows. Each tile carries its place (data-x, data-y) for
// whoever reads the picture back.
//
// A strip whose rows are all drawn is settled: its 2D canvases give way to canvases showing an
// ImageBitmap of them. Browsers hand every 2D canvas on the page to the compositor again at
// every frame (Chromium does, drawing in software), so only the strip being drawn stays one.

// About 4 MiB of RGBA a tile, in rows of at most 16384 pixels.
const TILE_PIXELS = 1 << 20;
const TILE_MAX_WIDTH = 16384;
const TILE_MAX_ROWS = 4096;

function canvasLike(model) {
  const canvas = document.createElement('canvas');
  canvas.width = model.width;
  canvas.height = model.height;
  canvas.dataset.x = model.dataset.x;
  canvas.dataset.y = model.dataset.y;
  canvas.style.cssText = model.style.cssText;
  return canvas;
}

export class PictureCanvas {
  constructor(width, height, label) {
    this.width = width;
    this.height = height;
    this.tileWidth = Math.min(width, TILE_MAX_WIDTH);
    this.tileRows = Math.max(1, Math.min(TILE_MAX_ROWS, Math.floor(TILE_PIXELS / this.tileWidth)));
    this.element = document.createElement('div');
    this.element.className = 'tiles';
    this.element.setAttribute('role', 'img');
    this.element.setAttribute('aria-label', label);
    // Made as rows reach them: each strip an array of tiles, { canvas, context, x, version },
    // context being null once the tile is settled.
    this.strips = [];
  }

  // The tiles of strip `index`, made when first drawn on.
  strip(index) {
    while (this.strips.length <= index) {
      const top = this.strips.length * this.tileRows;
      const rows = Math.min(this.tileRows, this.height - top);
      const tiles = [];
      for (let x = 0; x < this.width; x += this.tileWidth) {
        const canvas = document.createElement('canvas');
        canvas.width = Math.min(this.tileWidth, this.width - x);
        canvas.height = rows;
        canvas.dataset.x = String(x);
        canvas.dataset.y = String(top);
        // Placed in hundredths of the picture, so that a zoom only sizes the whole.
        Object.assign(canvas.style, {
          left: `${(100 * x) / this.width}%`,
          top: `${(100 * top) / this.height}%`,
          width: `${(100 * canvas.width) / this.width}%`,
          height: `${(100 * rows) / this.height}%`,
        });
        this.element.append(canvas);
        tiles.push({ canvas, context: canvas.getContext('2d'), x, version: 0 });
      }
      this.strips.push(tiles);
    }
    return this.strips[index];
  }

  // Draws `rows` RGBA rows (width * 4 bytes each, in `pixels`) from row `first` on.
  putRows(pixels, first, rows) {
    const image = new ImageData(pixels, this.width, rows);
    for (let y = first; y < first + rows;) {
      const index = Math.floor(y / this.tileRows);
      const top = index * this.tileRows;
      const end = Math.min(first + rows, top + this.tileRows, this.height);
      for (const tile of this.strip(index)) {
        const context = this.open(tile);
        context.putImageData(
          image,
          -tile.x,
          first - top,
          tile.x,
          y - first,
          tile.canvas.width,
          end - y,
        );
        tile.version += 1;
      }
      if (end === Math.min(top + this.tileRows, this.height)) this.settle(index);
      y = end;
    }
  }

  // Leaves rows from `row` on without pixels.
  clearFrom(row) {
    this.strips.forEach((tiles, index) => {
      const top = index * this.tileRows;
      for (const tile of tiles) {
        if (top + tile.canvas.height <= row) continue;
        this.open(tile).clearRect(0, Math.max(0, row - top), tile.canvas.width, tile.canvas.height);
        tile.version += 1;
        this.settle(index);
      }
    });
  }

  // A tile's 2D context, the tile made a 2D canvas again if it was settled.
  open(tile) {
    if (tile.context) return tile.context;
    const canvas = canvasLike(tile.canvas);
    const context = canvas.getContext('2d');
    context.drawImage(tile.canvas, 0, 0);
    tile.canvas.replaceWith(canvas);
    tile.canvas = canvas;
    tile.context = context;
    return context;
  }

  // The strip's tiles shown from ImageBitmaps of what they hold now, unless drawn on again
  // before those are ready.
  settle(index) {
    for (const tile of this.strips[index]) {
      const { canvas, version } = tile;
      if (!tile.context) continue;
      createImageBitmap(canvas).then((bitmap) => {
        if (this.released || tile.canvas !== canvas || tile.version !== version) {
          bitmap.close();
          return;
        }
        const shown = canvasLike(canvas);
        shown.getContext('bitmaprenderer').transferFromImageBitmap(bitmap);
        canvas.replaceWith(shown);
        tile.canvas = shown;
        tile.context = null;
        // The 2D canvas's memory goes at once, not when it is collected.
        canvas.width = 0;
        canvas.height = 0;
      });
    }
  }

  // The size the whole picture is shown at, in CSS pixels.
  setDisplaySize(width, height) {
    this.element.style.width = `${width}px`;
    this.element.style.height = `${height}px`;
  }

  setCrisp(crisp) {
    this.element.classList.toggle('crisp', crisp);
  }

  // Lets the memory of every tile go now rather than when the page's garbage is collected.
  release() {
    for (const tile of this.strips.flat()) {
      if (tile.context) {
        tile.canvas.width = 0;
        tile.canvas.height = 0;
      } else {
        tile.canvas.getContext('bitmaprenderer').transferFromImageBitmap(null);
      }
    }
    this.strips = [];
    this.released = true;
  }
}
