// One opened file on the page: its canvas, drawn as the rows arrive, its status, controls and
// facts. The element carries data-state (reading, done, data-ran-out, refused, failed) and
// data-rows (rows drawn) for whoever watches it.

import { showFacts } from './facts.js';

// About this many pixels are read and drawn in one turn of the slice loop.
const PIXELS_PER_STEP = 64 * 1024;
// The largest canvas Chromium and Firefox draw: 32767 pixels a side, 2^28 pixels in all.
const CANVAS_MAX_SIDE = 32767;
const CANVAS_MAX_AREA = 1 << 28;
const ZOOMS = [0.125, 0.25, 0.5, 1, 2, 3, 4, 6, 8, 12, 16];

let nextId = 1;

function element(tag, properties = {}, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, properties);
  node.append(...children);
  return node;
}

function button(text, label) {
  const node = element('button', { type: 'button', textContent: text });
  if (label) node.setAttribute('aria-label', label);
  return node;
}

function baseName(name) {
  return name.replace(/\.[^./]*$/, '') || name;
}

// The zoom a picture opens at: small icons are enlarged by a whole factor, so that every pixel
// stays a crisp square, up to about 384 pixels across; larger pictures fit the frame's width.
function initialZoom(width, height) {
  if (width > 192 || height > 192) return 'fit-width';
  const factor = Math.floor(384 / Math.max(width, height));
  return String(Math.max(1, Math.min(8, factor)));
}


// What to tell a viewer of a picture whose planes the module mixes up: in words about the
// picture, not about the decoder.
function unfaithfulNotice(description) {
  const { picture, header } = description;
  if (!picture || picture.faithful !== false || !header) return '';
  return (
    `This picture was made with ${header.planes} colour planes, which the viewer cannot show ` +
    'as they were meant: what is drawn mixes them up, so its colours and shapes are wrong.'
  );
}

export class PictureView {
  constructor(file, decoder, loop, onClose) {
    this.file = file;
    this.decoder = decoder;
    this.loop = loop;
    this.onClose = onClose;
    this.reader = null;
    this.rowsDrawn = 0;
    this.zoom = '1';
    this.build();
  }

  build() {
    const id = `picture-${nextId++}`;
    this.element = element('article', { className: 'picture', id });
    this.element.dataset.file = this.file.name;
    this.element.dataset.state = 'loading';
    this.element.dataset.rows = '0';
    this.element.setAttribute('aria-labelledby', `${id}-title`);

    const title = element('h2', { id: `${id}-title`, textContent: this.file.name });
    this.status = element('p', { className: 'status', textContent: 'Reading the file…' });
    this.status.setAttribute('role', 'status');
    this.progress = element('progress', { max: 1, value: 0 });
    this.progress.setAttribute('aria-label', `Rows of ${this.file.name} drawn`);

    this.zoomOut = button('−', `Zoom out of ${this.file.name}`);
    this.zoomIn = button('+', `Zoom into ${this.file.name}`);
    this.zoomSelect = element('select');
    this.zoomSelect.append(
      element('option', { value: 'fit-width', textContent: 'Fit width' }),
      element('option', { value: 'fit-window', textContent: 'Fit window' }),
      ...ZOOMS.map((z) => element('option', { value: String(z), textContent: `${z * 100}%` })),
    );
    const zoomLabel = element('label', { className: 'zoom' }, 'Zoom ', this.zoomSelect);
    this.saveButton = button('Save as PNG', `Save ${this.file.name} as PNG`);
    this.saveButton.disabled = true;
    const closeButton = button('Close', `Close ${this.file.name}`);
    // The zoom and saving controls appear once there is a picture to show.
    this.pictureControls = element(
      'span',
      { className: 'picture-controls', hidden: true },
      this.zoomOut,
      zoomLabel,
      this.zoomIn,
      this.saveButton,
    );
    const toolbar = element('div', { className: 'toolbar' }, this.pictureControls, closeButton);
    toolbar.setAttribute('role', 'toolbar');
    toolbar.setAttribute('aria-label', `Controls for ${this.file.name}`);

    this.message = element('p', { className: 'message', hidden: true });
    this.message.setAttribute('role', 'alert');
    this.canvas = element('canvas', { width: 0, height: 0 });
    this.canvas.setAttribute('role', 'img');
    this.frame = element('div', { className: 'frame', tabIndex: 0 }, this.canvas);
    this.frame.setAttribute('aria-label', `${this.file.name}, scrollable`);
    // The frame hugs the picture; the stage around it is the room a fitting zoom fills.
    this.stage = element('div', { className: 'stage', hidden: true }, this.frame);
    this.facts = element('dl', { className: 'facts' });
    this.warnings = element('ul', { className: 'warnings' });
    const details = element(
      'details',
      { className: 'about', open: true },
      element('summary', { textContent: 'About this file' }),
      this.facts,
    );

    this.element.append(
      element('header', {}, title, this.status, this.progress),
      toolbar,
      this.message,
      this.warnings,
      element('div', { className: 'body' }, this.stage, details),
    );

    this.zoomSelect.addEventListener('change', () => this.setZoom(this.zoomSelect.value));
    this.zoomIn.addEventListener('click', () => this.stepZoom(1));
    this.zoomOut.addEventListener('click', () => this.stepZoom(-1));
    this.saveButton.addEventListener('click', () => this.save());
    closeButton.addEventListener('click', () => this.close());
    this.frame.addEventListener('keydown', (event) => this.onKey(event));
    this.resizeObserver = new ResizeObserver(() => this.applyZoom());
    this.resizeObserver.observe(this.stage);
  }

  async start() {
    let bytes;
    try {
      bytes = new Uint8Array(await this.file.arrayBuffer());
    } catch (error) {
      this.finish('failed', `The file could not be read: ${error.message}`);
      return;
    }
    if (this.closed) return;
    this.reader = this.decoder.open(bytes);
    const description = this.reader.description;
    showFacts(this.facts, description);
    this.showWarnings(description.warnings);
    this.notice = unfaithfulNotice(description);
    if (this.notice) {
      this.message.textContent = this.notice;
      this.message.hidden = false;
    }
    if (this.reader.state !== 'reading') {
      this.finishFromReader();
      return;
    }
    const { width, height } = description.picture;
    if (width > CANVAS_MAX_SIDE || height > CANVAS_MAX_SIDE || width * height > CANVAS_MAX_AREA) {
      this.reader.close();
      this.finish(
        'failed',
        `At ${width} × ${height} pixels the picture is larger than a browser can draw ` +
          `(${CANVAS_MAX_SIDE} pixels a side, ${CANVAS_MAX_AREA} in all); ` +
          'gemimg convert turns it into a PNG file.',
      );
      return;
    }
    this.width = width;
    this.height = height;
    this.canvas.width = width;
    this.canvas.height = height;
    this.canvas.setAttribute('aria-label', `${this.file.name}, ${width} × ${height} pixels`);
    this.context = this.canvas.getContext('2d');
    this.rowsPerStep = Math.max(1, Math.floor(PIXELS_PER_STEP / width));
    this.progress.max = height;
    this.stage.hidden = false;
    this.pictureControls.hidden = false;
    this.element.dataset.state = 'reading';
    // The row count changes many times a second: assistive technology hears the view once it
    // is finished, not every count.
    this.element.setAttribute('aria-busy', 'true');
    this.status.textContent = `Drawing… 0 of ${height} rows`;
    this.zoomSelect.value = initialZoom(width, height);
    this.setZoom(this.zoomSelect.value);
    this.loop.add(this);
  }

  // One turn of the slice loop: read and draw a few rows.
  step() {
    if (this.closed || !this.reader) return false;
    const { rows, pixels } = this.reader.read(this.rowsPerStep);
    if (rows > 0) {
      this.context.putImageData(new ImageData(pixels, this.width, rows), 0, this.rowsDrawn);
      this.rowsDrawn += rows;
      this.element.dataset.rows = String(this.rowsDrawn);
      this.progress.value = this.rowsDrawn;
      this.status.textContent = `Drawing… ${this.rowsDrawn} of ${this.height} rows`;
    }
    if (this.reader.state === 'reading') return true;
    this.finishFromReader();
    return false;
  }

  finishFromReader() {
    const description = this.reader.describe();
    this.reader.close();
    showFacts(this.facts, description);
    const state = this.reader.state;
    if (state === 'done') {
      this.finish('done', '');
    } else if (state === 'data-ran-out') {
      // The module goes on past the end of the data with made-up rows; only the file's own
      // rows stay on the canvas.
      const keep = description.dataEndRow - 1;
      this.context.clearRect(0, keep, this.width, this.height - keep);
      this.rowsDrawn = keep;
      this.element.dataset.rows = String(keep);
      this.element.dataset.dataEndRow = String(description.dataEndRow);
      let shown = 'It holds no row of its own.';
      if (keep === 1) shown = 'The one row it has is shown.';
      else if (keep > 1) shown = `The ${keep} rows it has are shown.`;
      this.finish(
        'data-ran-out',
        `The file is cut short: its image data runs out in row ${description.dataEndRow} of ` +
          `${this.height}. ${shown}`,
      );
      if (keep === 0) {
        this.stage.hidden = true;
        this.pictureControls.hidden = true;
      }
    } else if (state === 'refused') {
      this.finish('refused', `This file is ${description.message}.`);
    } else {
      this.finish('failed', `The file could not be decoded: ${description.message}.`);
    }
    if (description.uncolouredPixels > 0)
      this.showWarnings([
        ...description.warnings,
        `${description.uncolouredPixels} pixels have colour indexes ${description.picture.greyFrom} ` +
          'to 255, which the module gives no colour; they are shown as grey levels',
      ]);
  }

  finish(state, message) {
    this.element.dataset.state = state;
    this.element.removeAttribute('aria-busy');
    this.progress.hidden = true;
    if (message || this.notice) {
      this.message.textContent = [this.notice, message].filter(Boolean).join(' ');
      this.message.hidden = false;
    }
    const drawn = state === 'done' || (state === 'data-ran-out' && this.rowsDrawn > 0);
    this.saveButton.disabled = !drawn;
    if (state === 'done') this.status.textContent = `${this.width} × ${this.height} pixels`;
    else if (state === 'data-ran-out') this.status.textContent = 'Cut short';
    else {
      this.status.textContent = state === 'refused' ? 'Not a GEM raster image' : 'Not decoded';
      this.stage.hidden = true;
      this.pictureControls.hidden = true;
    }
  }

  showWarnings(warnings) {
    this.warnings.replaceChildren(
      ...warnings.map((text) =>
        element('li', { textContent: `${text[0].toUpperCase()}${text.slice(1)}.` }),
      ),
    );
  }

  setZoom(zoom) {
    this.zoom = zoom;
    this.zoomSelect.value = zoom;
    this.applyZoom();
  }

  // The zoom factor in use: a fixed one, or what fits the frame's width (and, for "fit window",
  // the window's height), never enlarging.
  factor() {
    if (!this.width) return 1;
    if (this.zoom !== 'fit-width' && this.zoom !== 'fit-window') return Number(this.zoom);
    // The frame's border takes two pixels of the stage; a stage not laid out has no width yet.
    const room = this.stage.clientWidth > 2 ? this.stage.clientWidth - 2 : this.width;
    let factor = Math.min(1, room / this.width);
    if (this.zoom === 'fit-window')
      factor = Math.min(factor, (window.innerHeight * 0.85) / this.height);
    return factor;
  }

  applyZoom() {
    if (!this.width) return;
    const factor = this.factor();
    this.canvas.style.width = `${this.width * factor}px`;
    this.canvas.style.height = `${this.height * factor}px`;
    // Enlarged, every pixel is a sharp square; reduced, neighbouring pixels are blended so that
    // thin lines of a scan do not vanish.
    this.canvas.classList.toggle('crisp', factor >= 1);
  }

  stepZoom(direction) {
    const current = this.factor();
    const next =
      direction > 0
        ? ZOOMS.find((z) => z > current + 1e-9)
        : [...ZOOMS].reverse().find((z) => z < current - 1e-9);
    if (next !== undefined) this.setZoom(String(next));
  }

  onKey(event) {
    if (event.key === '+' || event.key === '=') this.stepZoom(1);
    else if (event.key === '-') this.stepZoom(-1);
    else if (event.key === '0') this.setZoom('1');
    else return;
    event.preventDefault();
  }

  save() {
    this.canvas.toBlob((blob) => {
      if (!blob) return;
      const link = element('a', {
        href: URL.createObjectURL(blob),
        download: `${baseName(this.file.name)}.png`,
      });
      document.body.append(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
    }, 'image/png');
  }

  close() {
    this.closed = true;
    this.loop.remove(this);
    if (this.reader) this.reader.close();
    this.resizeObserver.disconnect();
    this.element.remove();
    this.onClose?.(this);
  }
}
