// The page: loads the decoder and opens the files it is given (picked, dropped, pasted or
// named by ?url=). Many files open as a grid of cards (gallery.js); a file opened alone, or a
// card chosen, opens large (picture_view.js), with the way to the previous and next picture and
// back to the grid. Everything that reads files shares one slice loop, so that the page stays
// responsive.

import { loadDecoder } from './decoder.js';
import { Entry } from './entries.js';
import { entriesOfDrop, filesOfAddresses, filesOfPaste, filesOfPicker } from './file_sources.js';
import { Gallery } from './gallery.js';
import { PictureView } from './picture_view.js';
import { settings } from './settings.js';
import { SliceLoop } from './slices.js';

const picker = document.getElementById('file-picker');
const folderPicker = document.getElementById('folder-picker');
const notice = document.getElementById('notice');
const gallerySection = document.getElementById('gallery');
const viewerSection = document.getElementById('viewer');
const dropTarget = document.body;
const loop = new SliceLoop();

let decoder = null;
let gallery = null;
let view = null;

function showNotice(text) {
  notice.textContent = text;
}

function setView(kind) {
  document.body.dataset.view = kind;
  viewerSection.hidden = kind !== 'picture';
  gallerySection.hidden = kind !== 'grid';
}

// The pictures one steps through from `entry`: those the grid shows, or all when it is not
// among them.
function stepList(entry) {
  const shown = gallery.visibleEntries();
  return shown.includes(entry) ? shown : gallery.entries;
}

// The page's address names the files opened by address, so that it can be passed on.
function addressFor(entries) {
  const url = new URL(document.location.href);
  url.search = '';
  if (entries.length > 0 && entries.every((entry) => entry.url)) {
    for (const entry of entries) url.searchParams.append('url', entry.url);
  }
  return url.href;
}

function record(how, state, entries) {
  if (document.location.protocol === 'file:') return;
  if (how === 'push') history.pushState(state, '', addressFor(entries));
  else history.replaceState(state, '', addressFor(entries));
}

const actions = {
  back: () => {
    if (history.state?.picture) history.back();
    else showGrid(view?.entry);
  },
  previous: (shown) => step(shown, -1, 'previousButton'),
  next: (shown) => step(shown, 1, 'nextButton'),
  close: (shown) => closePicture(shown),
};

function showPicture(entry, how = 'replace') {
  view?.destroy();
  const list = stepList(entry);
  view = new PictureView({
    entry,
    decoder,
    loop,
    position: { index: list.indexOf(entry), count: list.length },
    actions,
  });
  viewerSection.replaceChildren(view.element);
  setView('picture');
  record(how, { picture: entry.id }, [entry]);
  view.start();
  return view;
}

function step(shown, direction, control) {
  const list = stepList(shown.entry);
  const at = list.indexOf(shown.entry);
  const next = list[(at + direction + list.length) % list.length];
  // The control used keeps the focus, so that it can be pressed again.
  const focused = document.activeElement === shown[control];
  const opened = showPicture(next);
  if (focused) opened[control].focus();
}

function closePicture(shown) {
  const list = stepList(shown.entry);
  const at = list.indexOf(shown.entry);
  gallery.remove(shown.entry);
  const rest = list.filter((entry) => entry !== shown.entry);
  if (rest.length === 0) {
    showNothing();
    return;
  }
  // The next picture takes its place, and the focus stays on Close.
  showPicture(rest[Math.min(at, rest.length - 1)]).closeButton.focus();
}

function showGrid(focusOn) {
  view?.destroy();
  view = null;
  if (gallery.entries.length === 0) {
    showNothing();
    return;
  }
  setView('grid');
  record('replace', null, gallery.entries);
  const card = focusOn && gallery.cardOf(focusOn);
  if (card && !card.item.hidden) {
    card.open.focus({ preventScroll: true });
    card.item.scrollIntoView({ block: 'nearest' });
  }
}

function showNothing() {
  view?.destroy();
  view = null;
  gallery.clear();
  setView('none');
  record('replace', null, []);
  picker.focus();
}

// Files opened together: one opens large at once, more go to the grid.
function openFiles(files) {
  if (!decoder) return;
  if (files.length === 0) {
    showNotice('No .img or .ximg files were found there.');
    return;
  }
  showNotice('');
  const entries = files.map((file) => new Entry(file));
  gallery.add(entries);
  if (entries.length === 1) showPicture(entries[0], view ? 'replace' : 'push');
  else showGrid();
}

picker.addEventListener('change', () => {
  openFiles(filesOfPicker(picker));
  // The same file picked again is opened again.
  picker.value = '';
});
folderPicker.addEventListener('change', () => {
  openFiles(filesOfPicker(folderPicker));
  folderPicker.value = '';
});

// Files and folders dropped anywhere on the page are opened; anything else dropped is left
// alone.
function carriesFiles(event) {
  return [...(event.dataTransfer?.types ?? [])].includes('Files');
}
dropTarget.addEventListener('dragover', (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = 'copy';
  dropTarget.classList.add('dragging');
});
dropTarget.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) dropTarget.classList.remove('dragging');
});
dropTarget.addEventListener('drop', async (event) => {
  dropTarget.classList.remove('dragging');
  if (!carriesFiles(event)) return;
  event.preventDefault();
  const read = entriesOfDrop(event.dataTransfer);
  try {
    openFiles(await read());
  } catch (error) {
    showNotice(`The dropped files could not be read: ${error.message}`);
  }
});

document.addEventListener('paste', (event) => {
  const files = filesOfPaste(event);
  if (files.length === 0) return;
  event.preventDefault();
  openFiles(files);
});

// Left and right step through the pictures, Escape goes back to the grid, unless a control
// wants the key (a picture that scrolls sideways takes the arrows).
function keyIsFor(target) {
  if (target.closest?.('input, select, textarea')) return true;
  return target.classList?.contains('frame') && target.scrollWidth > target.clientWidth;
}
document.addEventListener('keydown', (event) => {
  if (!view || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
  if (event.key === 'Escape' && !event.target.closest?.('select')) {
    event.preventDefault();
    actions.back();
  } else if ((event.key === 'ArrowLeft' || event.key === 'ArrowRight') && !keyIsFor(event.target)) {
    if (stepList(view.entry).length < 2) return;
    event.preventDefault();
    step(view, event.key === 'ArrowLeft' ? -1 : 1, 'frame');
  }
});

window.addEventListener('popstate', (event) => {
  if (!gallery) return;
  const wanted = gallery.entries.find((entry) => entry.id === event.state?.picture);
  if (wanted) showPicture(wanted);
  else if (view) showGrid(view.entry);
});

try {
  decoder = await loadDecoder((bytes) => {
    document.body.dataset.decoderMemory = String(bytes);
  });
  gallery = new Gallery({
    element: gallerySection,
    decoder,
    loop,
    // The way back to the grid is where the keyboard goes on from.
    onOpen: (entry) => showPicture(entry, 'push').backButton.focus(),
  });
  gallery.closeAllButton.addEventListener('click', showNothing);
  document.addEventListener('aspectchange', () => gallery.refreshAspect());
  picker.disabled = false;
  folderPicker.disabled = false;
  document.body.dataset.ready = 'true';
  document.body.dataset.aspectCorrected = String(settings.aspectCorrected);
  showNotice('');
  const addresses = new URLSearchParams(document.location.search).getAll('url');
  if (addresses.length > 0) openFiles(await filesOfAddresses(addresses));
} catch (error) {
  showNotice(`The decoder could not be started: ${error.message}`);
}
