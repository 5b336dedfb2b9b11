// One picture shown large: its tiles, drawn as the rows arrive, its status, controls and facts,
// and the way to the previous and next picture and back to all of them. The element carries
// data-state (loading, reading, done, data-ran-out, refused, too-large, failed), data-rows (rows
// drawn) and data-zoom (the factor shown) for whoever watches it.

import { ROWS } from './decoder.js';
import { showDetails, showFacts } from './facts.js';
import { baseName, breakableName } from './names.js';
import { PictureCanvas } from './picture_canvas.js';
import { KeptPngRows, copyPng, download, faithfulPng, gimpPalette } from './saving.js';
import { saveSettings, settings } from './settings.js';
import { pixelAspect, plainWarnings } from './words.js';
import { ZOOM_STEPS, Zoom } from './zoom.js';

// About this many pixels are read and drawn in one turn of the slice loop.
const PIXELS_PER_STEP = 64 * 1024;

function element(tag, properties = {}, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, properties);
  node.append(...children);
  return node;
}

function button(text, className) {
  return element('button', { type: 'button', textContent: text, className: className ?? '' });
}

function percent(factor) {
  return `${Math.round(factor * 1000) / 10}%`;
}

export class PictureView {
  // position: { index, count } among the pictures one can step through; actions: back,
  // previous, next, close (each called with this view).
  constructor({ entry, decoder, loop, position, actions }) {
    this.entry = entry;
    this.decoder = decoder;
    this.loop = loop;
    this.actions = actions;
    this.reader = null;
    this.rowsDrawn = 0;
    this.pngRows = null; // KeptPngRows, while they may be the whole PNG file's
    this.build(position);
  }

  build(position) {
    const id = `picture-${this.entry.id}`;
    const name = this.entry.name;
    this.element = element('article', { className: 'picture', id });
    this.element.dataset.file = name;
    this.element.dataset.state = 'loading';
    this.element.dataset.rows = '0';
    this.element.setAttribute('aria-labelledby', `${id}-title`);

    this.backButton = button('All pictures', 'back');
    this.previousButton = button('Previous');
    this.nextButton = button('Next');
    const where = element('span', {
      className: 'position',
      textContent: `${position.index + 1} of ${position.count}`,
    });
    const stepping = element(
      'span',
      { className: 'stepping', hidden: position.count < 2 },
      this.previousButton,
      where,
      this.nextButton,
    );
    const nav = element('nav', { className: 'picture-nav' }, this.backButton, stepping);
    nav.setAttribute('aria-label', 'Pictures');

    const title = element('h2', { id: `${id}-title` }, breakableName(name));
    this.status = element('p', { className: 'status', textContent: 'Reading the file…' });
    this.status.setAttribute('role', 'status');
    this.progress = element('progress', { max: 1, value: 0 });
    this.progress.setAttribute('aria-label', 'Rows drawn');

    this.zoomOut = button('−');
    this.zoomOut.setAttribute('aria-label', 'Zoom out');
    this.zoomIn = button('+');
    this.zoomIn.setAttribute('aria-label', 'Zoom in');
    this.zoomSelect = element('select');
    const zoomLabel = element('label', { className: 'zoom' }, 'Zoom ', this.zoomSelect);
    this.aspectBox = element('input', { type: 'checkbox', checked: settings.aspectCorrected });
    this.aspectControl = element(
      'label',
      { className: 'aspect', hidden: true },
      this.aspectBox,
      ' Pixel shape from the file',
    );
    this.saveButton = button('Save as PNG');
    this.copyButton = button('Copy');
    this.paletteButton = button('Save palette');
    this.paletteButton.hidden = true;
    this.closeButton = button('Close');
    // The zoom and saving controls appear once there is a picture to show.
    this.pictureControls = element(
      'span',
      { className: 'picture-controls', hidden: true },
      this.zoomOut,
      zoomLabel,
      this.zoomIn,
      this.aspectControl,
      this.saveButton,
      this.copyButton,
      this.paletteButton,
    );
    const controls = element(
      'div',
      { className: 'toolbar' },
      this.pictureControls,
      this.closeButton,
    );
    controls.setAttribute('role', 'group');
    controls.setAttribute('aria-label', 'Picture controls');
    this.saveStatus = element('p', { className: 'save-status' });
    this.saveStatus.setAttribute('role', 'status');

    this.message = element('p', { className: 'message', hidden: true });
    this.message.setAttribute('role', 'alert');
    this.warnings = element('ul', { className: 'warnings' });
    this.frame = element('div', { className: 'frame', tabIndex: 0 });
    this.frame.setAttribute('role', 'group');
    this.frame.setAttribute('aria-label', `${name}: + and − zoom, 0 fits, 1 shows actual size`);
    // The frame hugs the picture; the stage around it is the room a fitting zoom fills.
    this.stage = element('div', { className: 'stage', hidden: true }, this.frame);
    this.facts = element('dl', { className: 'facts' });
    this.details = element('dl', { className: 'facts details' });
    const about = element(
      'section',
      { className: 'about' },
      element('h3', { textContent: 'About this picture' }),
      this.facts,
      element(
        'details',
        {},
        element('summary', { textContent: 'Technical details' }),
        this.details,
      ),
    );
    about.setAttribute('aria-label', 'About this picture');

    this.element.append(
      nav,
      element('header', {}, title, this.status, this.progress),
      controls,
      this.saveStatus,
      this.message,
      this.warnings,
      element('div', { className: 'body' }, this.stage, about),
    );

    this.backButton.addEventListener('click', () => this.actions.back(this));
    this.previousButton.addEventListener('click', () => this.actions.previous(this));
    this.nextButton.addEventListener('click', () => this.actions.next(this));
    this.closeButton.addEventListener('click', () => this.actions.close(this));
    this.zoomSelect.addEventListener('change', () => {
      const value = this.zoomSelect.value;
      this.zoom.set(value === 'fit' || value === 'whole' ? value : Number(value));
    });
    this.zoomIn.addEventListener('click', () => this.zoom.step(1));
    this.zoomOut.addEventListener('click', () => this.zoom.step(-1));
    this.aspectBox.addEventListener('change', () => {
      settings.aspectCorrected = this.aspectBox.checked;
      saveSettings();
      document.body.dataset.aspectCorrected = String(settings.aspectCorrected);
      this.applyAspect();
      document.dispatchEvent(new Event('aspectchange'));
    });
    this.saveButton.addEventListener('click', () => this.save());
    this.copyButton.addEventListener('click', () => this.copy());
    this.paletteButton.addEventListener('click', () => this.savePalette());
    this.frame.addEventListener('keydown', (event) => {
      if (this.zoom?.onKey(event)) event.preventDefault();
    });
    this.resizeObserver = new ResizeObserver(() => this.zoom?.apply());
    this.resizeObserver.observe(this.stage);
  }

  focusFirstControl() {
    (this.stage.hidden ? this.closeButton : this.frame).focus();
  }

  async start() {
    const entry = this.entry;
    if (entry.error) {
      this.finish('failed', entry.error);
      return;
    }
    const probe = await entry.ensureProbe(this.decoder);
    if (this.closed) return;
    if (!probe) {
      this.finish('failed', entry.error);
      return;
    }
    this.showAbout(probe);
    if (probe.state !== 'fits') {
      this.finish(probe.state, `This file is ${probe.message}.`);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await entry.blob.arrayBuffer());
    } catch (error) {
      this.finish('failed', `The file could not be read: ${error.message}`);
      return;
    }
    if (this.closed) return;
    this.reader = await this.decoder.open(bytes, ROWS.rgba);
    if (this.closed) {
      this.reader.close();
      return;
    }
    const description = this.reader.description;
    this.showAbout(description);
    if (this.reader.state !== 'reading') {
      this.finishFromReader();
      return;
    }
    const { width, height } = description.picture;
    this.width = width;
    this.height = height;
    this.picture = new PictureCanvas(width, height, `${entry.name}, ${width} × ${height} pixels`);
    this.frame.append(this.picture.element);
    this.rowsPerStep = Math.max(1, Math.floor(PIXELS_PER_STEP / width));
    this.progress.max = height;
    this.stage.hidden = false;
    this.pictureControls.hidden = false;
    this.paletteButton.hidden = description.picture.png.paletteEntries === 0;
    this.pngRows = new KeptPngRows(description.picture);
    this.aspectControl.hidden = description.header.pixelShape !== 'stretched';
    this.element.dataset.state = 'reading';
    // The row count changes many times a second: assistive technology hears the view once it
    // is finished, not every count.
    this.element.setAttribute('aria-busy', 'true');
    this.status.textContent = `Drawing… 0 of ${height} rows`;
    this.zoom = new Zoom({
      picture: this.picture,
      frame: this.frame,
      stage: this.stage,
      aspect: this.aspect(),
      onChange: (factor) => this.showZoom(factor),
    });
    this.zoom.apply();
    this.loop.add(this);
  }

  aspect() {
    return settings.aspectCorrected ? pixelAspect(this.description().header) : 1;
  }

  description() {
    return this.reader?.description ?? this.entry.probe;
  }

  applyAspect() {
    this.zoom?.setAspect(this.aspect());
    this.element.dataset.aspect = String(this.aspect());
    this.showFacts(this.description());
  }

  showAbout(description) {
    this.showFacts(description);
    showDetails(this.details, description);
    this.showWarnings(description);
  }

  showFacts(description) {
    showFacts(this.facts, description, { aspectCorrected: settings.aspectCorrected });
  }

  showWarnings(description) {
    const plain = plainWarnings(description);
    this.warnings.replaceChildren(...plain.map((text) => element('li', { textContent: text })));
  }

  // The zoom select names the factor shown: its fitting choice, a step, or the factor reached
  // by the wheel or a pinch.
  showZoom(factor) {
    const mode = this.zoom.mode;
    const fitted = mode === 'fit' || mode === 'whole';
    const named = (value, text) =>
      element('option', {
        value,
        textContent: mode === value ? `${text} (${percent(factor)})` : text,
      });
    const options = [
      named('fit', 'Fit'),
      named('whole', 'Whole picture'),
      ...ZOOM_STEPS.map((z) => element('option', { value: String(z), textContent: percent(z) })),
    ];
    if (!fitted && !ZOOM_STEPS.includes(factor))
      options.push(element('option', { value: String(factor), textContent: percent(factor) }));
    this.zoomSelect.replaceChildren(...options);
    this.zoomSelect.value = fitted ? mode : String(factor);
    this.element.dataset.zoom = String(factor);
    this.element.dataset.aspect = String(this.zoom.aspect);
  }

  // One turn of the slice loop: read and draw a few rows.
  step() {
    if (this.closed || !this.reader) return false;
    const first = this.rowsDrawn;
    const { rows, pixels, png } = this.reader.read(this.rowsPerStep);
    if (rows > 0) {
      this.picture.putRows(pixels, first, rows);
      if (png) this.pngRows?.add(png);
      else this.pngRows = null;
      this.rowsDrawn += rows;
      this.element.dataset.rows = String(this.rowsDrawn);
      // The words and the bar change a few times a second, not at every step.
      const now = performance.now();
      if (!(now - this.shownAt < 100)) {
        this.shownAt = now;
        this.progress.value = this.rowsDrawn;
        this.status.textContent = `Drawing… ${this.rowsDrawn} of ${this.height} rows`;
      }
    }
    if (this.reader.state === 'reading') return true;
    this.finishFromReader();
    return false;
  }

  finishFromReader() {
    const description = this.reader.describe();
    this.reader.close();
    this.entry.description = description;
    this.showAbout(description);
    const state = this.reader.state;
    if (this.pngRows && state === 'done') this.pngRows.complete = true;
    else this.pngRows = null;
    if (state === 'done') {
      this.finish('done', '');
    } else if (state === 'data-ran-out') {
      // The module goes on past the end of the data with made-up rows; only the file's own
      // rows stay on the tiles.
      const keep = description.dataEndRow - 1;
      this.picture.clearFrom(keep);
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
  }

  finish(state, message) {
    this.element.dataset.state = state;
    this.element.removeAttribute('aria-busy');
    this.progress.hidden = true;
    if (message) {
      this.message.textContent = message;
      this.message.hidden = false;
    }
    const drawn = state === 'done' || (state === 'data-ran-out' && this.rowsDrawn > 0);
    this.saveButton.disabled = !drawn;
    this.copyButton.disabled = !drawn;
    if (state === 'done') this.status.textContent = `${this.width} × ${this.height} pixels`;
    else if (state === 'data-ran-out') this.status.textContent = 'Cut short';
    else {
      const words = { refused: 'Not a GEM raster image', 'too-large': 'Too large to show' };
      this.status.textContent = words[state] ?? 'Not decoded';
      this.stage.hidden = true;
      this.pictureControls.hidden = true;
    }
  }

  pngFileName() {
    return `${baseName(this.entry.name)}.png`;
  }

  async save() {
    this.saveStatus.textContent = 'Writing the PNG file…';
    try {
      download(await faithfulPng(this.decoder, this.entry.blob, this.pngRows), this.pngFileName());
      this.saveStatus.textContent = `Saved ${this.pngFileName()}.`;
    } catch (error) {
      this.saveStatus.textContent = `The PNG file could not be written: ${error.message}.`;
    }
  }

  async copy() {
    this.saveStatus.textContent = 'Copying the picture…';
    try {
      await copyPng(faithfulPng(this.decoder, this.entry.blob, this.pngRows));
      this.saveStatus.textContent = 'The picture is on the clipboard.';
    } catch (error) {
      this.saveStatus.textContent = `The picture could not be copied: ${error.message}.`;
    }
  }

  savePalette() {
    const { picture } = this.reader.description;
    const name = baseName(this.entry.name);
    download(gimpPalette(name, picture.palette, picture.png.paletteEntries), `${name}.gpl`);
    this.saveStatus.textContent = `Saved ${name}.gpl.`;
  }

  destroy() {
    this.closed = true;
    this.loop.remove(this);
    if (this.reader) this.reader.close();
    this.resizeObserver.disconnect();
    this.picture?.release();
    this.element.remove();
  }
}
