// A picture drawn on tiles: canvases of bounded size laid edge to edge, so that drawing a few
// rows touches (and makes the browser copy) one strip of tiles rather than the whole picture,
// and a picture may be larger than any single canvas a browser allows. Each tile carries its
// place (data-x, data-y) for whoever reads the picture back.

// About 4 MiB of RGBA a tile, in rows of at most 16384 pixels.
const TILE_PIXELS = 1 << 20;
const TILE_MAX_WIDTH = 16384;
const TILE_MAX_ROWS = 4096;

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
    this.strips = []; // made as rows reach them: each an array of { canvas, context, x }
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
        tiles.push({ canvas, context: canvas.getContext('2d'), x });
      }
      this.strips.push(tiles);
    }
    return this.strips[index];
  }

  // Draws `rows` RGBA rows (width * 4 bytes each, in `pixels`) from row `first` on.
  putRows(pixels, first, rows) {
    const image = new ImageData(pixels, this.width, rows);
    for (let y = first; y < first + rows; ) {
      const index = Math.floor(y / this.tileRows);
      const top = index * this.tileRows;
      const end = Math.min(first + rows, top + this.tileRows);
      for (const { context, x, canvas } of this.strip(index))
        context.putImageData(image, -x, first - top, x, y - first, canvas.width, end - y);
      y = end;
    }
  }

  // Leaves rows from `row` on without pixels.
  clearFrom(row) {
    this.strips.forEach((tiles, index) => {
      const top = index * this.tileRows;
      for (const { context, canvas } of tiles)
        if (top + canvas.height > row)
          context.clearRect(0, Math.max(0, row - top), canvas.width, canvas.height);
    });
  }

  // The size the whole picture is shown at, in CSS pixels.
  setDisplaySize(width, height) {
    this.element.style.width = `${width}px`;
    this.element.style.height = `${height}px`;
  }

  setCrisp(crisp) {
    this.element.classList.toggle('crisp', crisp);
  }

  // The picture's tiles, for drawing it elsewhere (a copy, a thumbnail).
  tiles() {
    return this.strips.flat().map(({ canvas, x }) => ({ canvas, x, y: Number(canvas.dataset.y) }));
  }
}
