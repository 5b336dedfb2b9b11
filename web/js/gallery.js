// Every file the page was given, as a grid of cards: each with its thumbnail, name and a
// one-line summary, in the order the files came. A file's first bytes are read as soon as it
// arrives (for its summary and kind); its picture is read for a thumbnail only once its card
// is near the screen, the smallest pictures first, a few at a time. A card that is off screen
// holds a small PNG image at most, and the browser skips laying it out.

import { breakableName } from './names.js';
import { settings } from './settings.js';
import { THUMBNAIL_BOX, ThumbnailTask } from './thumbnail.js';
import { pixelAspect, summaryText } from './words.js';

const PROBES_AT_ONCE = 4;
const THUMBNAILS_AT_ONCE = 2;
const KINDS = [
  ['all', 'All'],
  ['monochrome', 'Monochrome'],
  ['colour', 'Colour'],
  ['refused', 'Not shown'],
];

function element(tag, properties = {}, ...children) {
  const node = document.createElement(tag);
  Object.assign(node, properties);
  node.append(...children);
  return node;
}

// The size a picture of width x height (pixels `aspect` times as tall as wide) is shown at in
// a card: within the box, small icons enlarged by a whole factor.
function cardSize(width, height, aspect) {
  const tall = height * aspect;
  let scale = Math.min(THUMBNAIL_BOX / width, THUMBNAIL_BOX / tall);
  if (scale >= 1) scale = Math.floor(scale);
  return { width: Math.max(1, width * scale), height: Math.max(1, tall * scale), scale };
}

export class Gallery {
  // onOpen(entry) is called when a card is chosen; onChange() when the entries change.
  constructor({ element: section, decoder, loop, onOpen, onChange }) {
    this.section = section;
    this.decoder = decoder;
    this.loop = loop;
    this.onOpen = onOpen;
    this.onChange = onChange;
    this.entries = [];
    this.cards = new Map(); // entry id -> card
    this.cardOfItem = new WeakMap();
    this.filter = 'all';
    this.probeQueue = [];
    this.probing = 0;
    this.wanted = new Set(); // cards near the screen still without a thumbnail
    this.tasks = new Set();
    this.build();
    this.observer = new IntersectionObserver((changes) => this.onVisibility(changes), {
      rootMargin: '400px 0px',
    });
  }

  build() {
    this.title = element('h2', { id: 'gallery-title' });
    const legend = element('legend', { textContent: 'Show' });
    this.filterGroup = element('fieldset', { className: 'filter' }, legend);
    this.filterInputs = new Map();
    for (const [kind, text] of KINDS) {
      const input = element('input', { type: 'radio', name: 'kind', value: kind });
      input.checked = kind === 'all';
      const count = element('span', { className: 'count' });
      this.filterInputs.set(kind, { input, count });
      this.filterGroup.append(element('label', {}, input, ` ${text} `, count));
      input.addEventListener('change', () => {
        if (input.checked) this.setFilter(kind);
      });
    }
    this.closeAllButton = element('button', { type: 'button', textContent: 'Close all' });
    this.list = element('ul', { className: 'cards' });
    this.list.setAttribute('aria-labelledby', 'gallery-title');
    this.empty = element('p', { className: 'empty', hidden: true });
    this.empty.textContent = 'No file is of this kind.';
    const bar = element('div', { className: 'gallery-bar' }, this.title, this.filterGroup);
    bar.append(this.closeAllButton);
    this.section.append(bar, this.list, this.empty);
  }

  add(entries) {
    for (const entry of entries) {
      this.entries.push(entry);
      const card = this.makeCard(entry);
      this.cards.set(entry.id, card);
      this.cardOfItem.set(card.item, card);
      this.list.append(card.item);
      this.observer.observe(card.item);
      this.probeQueue.push(entry);
    }
    this.probeNext();
    this.refresh();
  }

  makeCard(entry) {
    const thumb = element('span', { className: 'thumb' });
    const name = element('span', { className: 'card-name' }, breakableName(entry.name));
    const summary = element('span', { className: 'card-summary', textContent: 'Reading…' });
    const open = element('button', { type: 'button', className: 'card-open' });
    open.append(thumb, name, summary);
    const item = element('li', { className: 'card' }, open);
    item.dataset.file = entry.name;
    item.dataset.state = entry.state;
    open.addEventListener('click', () => this.onOpen(entry));
    return { entry, item, open, thumb, summary, task: null, url: null };
  }

  cardOf(entry) {
    return this.cards.get(entry.id);
  }

  // Reads the first bytes of the files as they come, a few at a time.
  probeNext() {
    while (this.probing < PROBES_AT_ONCE && this.probeQueue.length > 0) {
      const entry = this.probeQueue.shift();
      this.probing += 1;
      entry.ensureProbe(this.decoder).finally(() => {
        this.probing -= 1;
        this.update(entry);
        this.probeNext();
      });
    }
  }

  // A card says what is known of its file.
  update(entry) {
    const card = this.cardOf(entry);
    if (!card) return;
    card.item.dataset.state = entry.state;
    if (entry.kind) card.item.dataset.kind = entry.kind;
    const description = entry.description ?? entry.probe;
    card.summary.textContent = entry.error ? 'Could not be read' : summaryText(description ?? {});
    this.sizeThumbnail(card);
    if (entry.state === 'fits' && card.visible && !card.url && !card.task) this.want(card);
    this.refresh();
  }

  sizeThumbnail(card) {
    const header = card.entry.probe?.header;
    const shown = card.thumb.firstChild;
    if (!header || !shown) return;
    const aspect = settings.aspectCorrected ? pixelAspect(header) : 1;
    const size = cardSize(header.width, header.height, aspect);
    shown.style.width = `${size.width}px`;
    shown.style.height = `${size.height}px`;
    // Enlarged whole pixels stay sharp; reduced pictures are smoothed.
    const reduced = (card.reducedWidth ?? header.width) < header.width;
    shown.classList.toggle('crisp', size.scale >= 1 && !reduced);
  }

  refreshAspect() {
    for (const card of this.cards.values()) this.sizeThumbnail(card);
  }

  onVisibility(changes) {
    for (const change of changes) {
      const card = this.cardOfItem.get(change.target);
      if (!card || !this.cards.has(card.entry.id)) continue;
      card.visible = change.isIntersecting;
      if (card.visible && card.entry.state === 'fits' && !card.url && !card.task) this.want(card);
      else if (!card.visible) this.wanted.delete(card);
    }
    this.startThumbnails();
  }

  want(card) {
    this.wanted.add(card);
    this.startThumbnails();
  }

  // The smallest pictures near the screen first, so that many small files are all shown
  // while a large one is still being read.
  startThumbnails() {
    while (this.tasks.size < THUMBNAILS_AT_ONCE && this.wanted.size > 0) {
      const card = [...this.wanted].reduce((a, b) => (b.entry.pixels < a.entry.pixels ? b : a));
      this.wanted.delete(card);
      const header = card.entry.probe.header;
      const task = new ThumbnailTask({
        entry: card.entry,
        decoder: this.decoder,
        loop: this.loop,
        aspect: settings.aspectCorrected ? pixelAspect(header) : 1,
        onDone: (done) => this.thumbnailDone(card, done),
      });
      task.onCanvas = (canvas) => {
        card.reducedWidth = canvas.width;
        card.thumb.replaceChildren(canvas);
        this.sizeThumbnail(card);
      };
      card.task = task;
      card.item.dataset.thumbnail = 'drawing';
      this.tasks.add(task);
      task.start();
    }
  }

  thumbnailDone(card, task) {
    this.tasks.delete(task);
    card.task = null;
    if (!task.cancelled) {
      if (task.url) {
        card.url = task.url;
        const image = element('img', { src: task.url, alt: '', decoding: 'async' });
        card.thumb.replaceChildren(image);
      }
      card.item.dataset.thumbnail = 'done';
      this.update(card.entry);
    } else if (task.url) {
      URL.revokeObjectURL(task.url);
    }
    this.startThumbnails();
  }

  setFilter(kind) {
    this.filter = kind;
    this.filterInputs.get(kind).input.checked = true;
    this.refresh();
  }

  matches(entry) {
    if (this.filter === 'all') return true;
    return entry.kind === this.filter;
  }

  visibleEntries() {
    return this.entries.filter((entry) => this.matches(entry));
  }

  refresh() {
    const counts = { all: this.entries.length, monochrome: 0, colour: 0, refused: 0 };
    for (const entry of this.entries) if (entry.kind) counts[entry.kind] += 1;
    for (const [kind, { count }] of this.filterInputs) count.textContent = `(${counts[kind]})`;
    for (const card of this.cards.values()) card.item.hidden = !this.matches(card.entry);
    const shown = this.visibleEntries().length;
    this.title.textContent =
      shown === this.entries.length
        ? `${this.entries.length} ${this.entries.length === 1 ? 'file' : 'files'}`
        : `${shown} of ${this.entries.length} files`;
    this.empty.hidden = shown > 0 || this.entries.length === 0;
    this.onChange?.();
  }

  forget(card) {
    this.observer.unobserve(card.item);
    this.wanted.delete(card);
    card.task?.cancel();
    if (card.url) URL.revokeObjectURL(card.url);
    card.item.remove();
    this.cards.delete(card.entry.id);
  }

  remove(entry) {
    const card = this.cardOf(entry);
    if (card) this.forget(card);
    this.entries = this.entries.filter((e) => e !== entry);
    this.probeQueue = this.probeQueue.filter((e) => e !== entry);
    this.refresh();
  }

  clear() {
    for (const card of [...this.cards.values()]) this.forget(card);
    this.entries = [];
    this.probeQueue = [];
    this.refresh();
  }
}
