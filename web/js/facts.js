// A file's facts as `gemimg info` gives them, from the decoder's description: what the module
// makes of the file, the colours it is shown in, and the header words as the file holds them.

const HEADER_WORD_NAMES =
  'version, header length, planes, pattern length, pixel width, pixel height, width, height';

function term(list, label, ...content) {
  const dt = document.createElement('dt');
  dt.textContent = label;
  const dd = document.createElement('dd');
  dd.append(...content);
  list.append(dt, dd);
  return dd;
}

function plural(count, one, many) {
  return `${count} ${count === 1 ? one : many}`;
}

function resolutionText(picture) {
  const dpi = (v) => (v === 0 ? 'unknown' : String(v));
  return `${dpi(picture.horizontalDpi)} × ${dpi(picture.verticalDpi)} dpi`;
}

// The colours of the delivered indexes, as small labelled swatches.
function swatches(colours) {
  const list = document.createElement('ul');
  list.className = 'swatches';
  colours.forEach((colour, index) => {
    const item = document.createElement('li');
    const chip = document.createElement('span');
    chip.className = 'chip';
    chip.style.backgroundColor = colour;
    item.append(chip, `${index} ${colour}`);
    list.append(item);
  });
  return list;
}

function paletteContent(picture) {
  const content = [picture.paletteSource];
  if (picture.colours.length > 0) content.push(swatches(picture.colours));
  if (picture.greyFrom > 0)
    content.push(`Indexes ${picture.greyFrom} to 255 are shown as grey levels (index i as grey i).`);
  return content;
}

// Fills `list` (a <dl>) with the facts of `description`.
export function showFacts(list, description) {
  list.replaceChildren();
  const { picture, header } = description;
  // Of a file that is no GEM raster image, only what its first bytes say as header words.
  if (description.state === 'refused') {
    if (header) {
      const words = document.createElement('code');
      words.textContent = header.words;
      term(list, 'First 8 words', words, ` (read as ${HEADER_WORD_NAMES})`);
    }
    term(list, 'File size', plural(description.fileSize, 'byte', 'bytes'));
    return;
  }
  if (picture) {
    term(list, 'Format', picture.format);
    term(list, 'Image type', `${picture.imageType} (${picture.kind})`);
    term(list, 'Size', `${picture.width} × ${picture.height} pixels`);
    term(list, 'Bits per pixel', String(picture.bitsPerPixel));
  }
  if (header) {
    const shown = picture && picture.planesShown !== header.planes;
    term(list, 'Planes', String(header.planes) + (shown ? ` (${picture.planesShown} shown)` : ''));
  }
  if (picture) {
    term(list, 'Resolution', resolutionText(picture));
    term(list, 'Palette used', ...paletteContent(picture));
  }
  if (header) {
    term(list, 'File palette', header.filePalette);
    const names = HEADER_WORD_NAMES + (header.mode !== undefined ? ', mode' : '');
    const words = document.createElement('code');
    words.textContent = header.words;
    term(list, 'Header words', words, ` (${names})`);
    term(list, 'Header length', plural(header.headerLength, 'word', 'words'));
    term(list, 'Pattern length', plural(header.patternLength, 'byte', 'bytes'));
    term(list, 'Pixel size', `${header.pixelWidth} × ${header.pixelHeight} micrometres`);
  }
  term(list, 'File size', plural(description.fileSize, 'byte', 'bytes'));
}
