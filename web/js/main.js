// The page: loads the decoder, opens the files picked or dropped (several at once) and draws
// each in its own view, all sharing one slice loop so that the page stays responsive.

import { loadDecoder } from './decoder.js';
import { PictureView } from './picture_view.js';
import { SliceLoop } from './slices.js';

const picker = document.getElementById('file-picker');
const pictures = document.getElementById('pictures');
const notice = document.getElementById('notice');
const dropTarget = document.body;
const loop = new SliceLoop();

let decoder = null;

function showNotice(text) {
  notice.textContent = text;
  notice.hidden = !text;
}

async function openFiles(files) {
  if (!decoder) return;
  const views = [...files].map((file) => new PictureView(file, decoder, loop));
  pictures.prepend(...views.map((view) => view.element));
  for (const view of views) await view.start();
}

picker.addEventListener('change', () => {
  openFiles(picker.files);
  // The same file picked again is opened again.
  picker.value = '';
});

// Files dropped anywhere on the page are opened; anything else dropped is left alone.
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
dropTarget.addEventListener('drop', (event) => {
  dropTarget.classList.remove('dragging');
  if (!carriesFiles(event)) return;
  event.preventDefault();
  openFiles(event.dataTransfer.files);
});

try {
  decoder = await loadDecoder();
  picker.disabled = false;
  document.body.dataset.ready = 'true';
  showNotice('');
} catch (error) {
  showNotice(`The decoder could not be started: ${error.message}`);
}
