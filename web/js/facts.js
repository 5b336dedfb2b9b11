// A file's facts, from the decoder's description: first in a viewer's words (size, colours,
// pixel shape, file size), then, in a details section, what `gemimg info` says of it: the
// module's image type, the palette used, the header words as the file holds them, and how
// gemimg writes it as PNG.

import { coloursText, hexColour, pixelShapeText, plural, sizeText } from './words.js';

const HEADER_WORD_NAMES =
  'version, header length, planes, pattern length, pixel width, pixel height, width, height';
const PNG_COLOUR_TYPES = { 0: 'grey', 2: 'RGB', 3: 'palette' };

function term(list, label, ...content) {
  const dt = document.createElement('dt');
  dt.textContent = label;
  const dd = document.createElement('dd');
  dd.append(...content);
  list.append(dt, dd);
  return dd;
}

function code(text) {
  const node = document.createElement('code');
  node.textContent = text;
  return node;
}

function resolutionText(picture) {
  if (picture.horizontalDpi === 0 || picture.verticalDpi === 0) return 'not given';
  if (picture.horizontalDpi === picture.verticalDpi) return `${picture.horizontalDpi} dpi`;
  return `${picture.horizontalDpi} × ${picture.verticalDpi} dpi`;
}

// The colours of the delivered indexes that have colours of their own, as small labelled
// swatches.
function swatches(picture) {
  const list = document.createElement('ul');
  list.className = 'swatches';
  for (let index = 0; index < picture.colouredEntries; index++) {
    const colour = hexColour(picture.palette, index);
    const item = document.createElement('li');
    const chip = document.createElement('span');
    chip.className = 'chip';
    chip.style.backgroundColor = colour;
    item.append(chip, `${index} ${colour}`);
    list.append(item);
  }
  return list;
}

function pngText(png) {
  const parts = [`${png.bitDepth}-bit ${PNG_COLOUR_TYPES[png.colourType]}`];
  if (png.paletteEntries > 0) parts.push(plural(png.paletteEntries, 'entry', 'entries'));
  if (png.pixelsPerMetre.length === 2)
    parts.push(`pHYs ${png.pixelsPerMetre[0]} × ${png.pixelsPerMetre[1]} pixels a metre`);
  return parts.join(', ');
}

// Fills `list` (a <dl>) with what a viewer wants to know of the file.
export function showFacts(list, description, { aspectCorrected }) {
  list.replaceChildren();
  const { picture, header } = description;
  if (picture) {
    term(list, 'Size', `${picture.width} × ${picture.height} pixels`);
    const colours = term(list, 'Colours', coloursText(picture));
    if (picture.colouredEntries > 0 && picture.colouredEntries <= 16)
      colours.append(swatches(picture));
  } else if (header && description.state !== 'refused') {
    term(list, 'Size', `${header.width} × ${header.height} pixels`);
  }
  if (header && description.state !== 'refused')
    term(list, 'Pixel shape', pixelShapeText(header, aspectCorrected));
  term(list, 'File size', sizeText(description.fileSize));
}

// Fills `list` (a <dl>) with the technical facts `gemimg info` gives.
export function showDetails(list, description) {
  list.replaceChildren();
  const { picture, header } = description;
  // Of a file that is no GEM raster image, only what its first bytes say as header words.
  if (description.state === 'refused') {
    if (header) term(list, 'First 8 words', code(header.words), ` (read as ${HEADER_WORD_NAMES})`);
    term(list, 'File size', plural(description.fileSize, 'byte', 'bytes'));
    return;
  }
  if (picture) {
    term(list, 'Format', picture.format);
    term(list, 'Image type', `${picture.imageType} (${picture.kind})`);
    term(list, 'Bits per pixel', String(picture.bitsPerPixel));
  }
  if (header) {
    const shown = picture && picture.planesShown !== header.planes;
    term(list, 'Planes', String(header.planes) + (shown ? ` (${picture.planesShown} shown)` : ''));
  }
  if (picture) {
    term(list, 'Resolution', resolutionText(picture));
    const palette = term(list, 'Palette used', picture.paletteSource);
    if (picture.colouredEntries > 16) palette.append(swatches(picture));
    if (picture.greyFrom > 0)
      palette.append(
        `Indexes ${picture.greyFrom} to 255 are shown as grey levels (index i as grey i).`,
      );
    if (picture.png) term(list, 'Saved as PNG', pngText(picture.png));
  }
  if (header) {
    term(list, 'File palette', header.filePalette);
    const names = HEADER_WORD_NAMES + (header.mode !== undefined ? ', mode' : '');
    term(list, 'Header words', code(header.words), ` (${names})`);
    term(list, 'Header length', plural(header.headerLength, 'word', 'words'));
    term(list, 'Pattern length', plural(header.patternLength, 'byte', 'bytes'));
    term(list, 'Pixel size', `${header.pixelWidth} × ${header.pixelHeight} micrometres`);
  }
  term(list, 'File size', plural(description.fileSize, 'byte', 'bytes'));
  if (description.warnings.length > 0) {
    const items = document.createElement('ul');
    items.className = 'technical-warnings';
    for (const warning of description.warnings) {
      const item = document.createElement('li');
      item.textContent = warning;
      items.append(item);
    }
    term(list, 'Decoder notes', items);
  }
}
