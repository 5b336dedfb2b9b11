// A file's facts in a viewer's words, from the decoder's description: its colours, the shape of
// its pixels, its size. The technical names stay in the facts' details (facts.js).

export function plural(count, one, many) {
  return `${count.toLocaleString('en')} ${count === 1 ? one : many}`;
}

export function sizeText(bytes) {
  if (bytes < 1024) return plural(bytes, 'byte', 'bytes');
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

// "#rrggbb" of entry `index` of a palette of red, green and blue bytes.
export function hexColour(palette, index) {
  const hex = (at) => palette[3 * index + at].toString(16).padStart(2, '0');
  return `#${hex(0)}${hex(1)}${hex(2)}`;
}

// The first `count` entries of the palette are greys.
function allGrey(palette, count) {
  for (let at = 0; at < 3 * count; at += 3)
    if (palette[at] !== palette[at + 1] || palette[at + 1] !== palette[at + 2]) return false;
  return true;
}

// "Black and white", "16 colours from the file", "256 colours", "true colour", ...
export function coloursText(picture) {
  if (picture.colourCount === 0) return 'True colour (millions of colours)';
  if (picture.blackAndWhite) return 'Black and white';
  const count = picture.colourCount;
  if (picture.paletteFrom === 'file') return `${count} colours from the file`;
  // Of the entries with colours of their own.
  if (count <= picture.colouredEntries && allGrey(picture.palette, count))
    return `${count} shades of grey`;
  if (picture.paletteFrom === 'default' || (picture.paletteFrom === 'module' && count <= 16))
    return `${count} standard colours`;
  return `${count} colours`;
}

// How many times as tall as wide a pixel is shown (1 for square pixels, or when the header
// gives nothing believable to go by).
export function pixelAspect(header) {
  if (!header || header.pixelShape !== 'stretched') return 1;
  return header.pixelHeight / header.pixelWidth;
}

function ratioText(ratio) {
  const rounded = Math.round(ratio * 10) / 10;
  const text = rounded >= 1 ? `1 : ${rounded}` : `${Math.round(10 / ratio) / 10} : 1`;
  // No-break spaces keep the ratio on one line.
  return text.replaceAll(' ', '\u00a0');
}

// "pixels 169 × 372 µm, shown 1 : 2.2", "square pixels of 372 µm", ...
export function pixelShapeText(header, corrected) {
  const size = `${header.pixelWidth} × ${header.pixelHeight} µm`;
  switch (header.pixelShape) {
    case 'square':
      return `Square, ${header.pixelWidth} µm`;
    case 'stretched':
      return corrected
        ? `Pixels ${size}, shown ${ratioText(header.pixelHeight / header.pixelWidth)}`
        : `Pixels ${size}, shown square (as stored)`;
    case 'improbable':
      return `The file gives ${size}, which no screen had; shown square`;
    default:
      return 'Not given; shown square';
  }
}

// What a card says of a file from its first bytes, or from its picture once read.
export function summaryText(description) {
  const { header, picture } = description;
  if (description.state === 'refused') return 'Not a GEM raster image';
  if (description.state === 'too-large') return 'Too large for this page';
  if (description.state === 'failed') return 'Could not be decoded';
  if (!header) return '';
  const size = `${header.width} × ${header.height}`;
  if (picture)
    return `${size}, ${coloursText(picture)
      .replace(/ \(.*\)$/, '')
      .toLowerCase()}`;
  return `${size}, ${header.kind}`;
}

// Plain-word warnings of a picture's description: what is wrong with what is shown.
export function plainWarnings(description) {
  const { picture, header } = description;
  const warnings = [];
  if (!picture || !header) return warnings;
  if (picture.faithful === false)
    warnings.push(
      `This picture was made with ${header.planes} colour planes, which the viewer cannot show ` +
        'as they were meant: what is drawn mixes them up, so its colours and shapes are wrong.',
    );
  // Why the file's own colours are not the picture's (the planes' warning above covers a
  // picture whose planes are mixed up).
  const ownColours = {
    short: "The file's table of colours is incomplete",
    'other-model': 'The file gives its colours in a form the viewer does not read',
    found: picture.faithful === false ? null : "The file's colours do not fit its picture",
  }[header.filePaletteState];
  if (picture.paletteFrom !== 'file' && ownColours)
    warnings.push(`${ownColours}, so it is shown in default colours.`);
  if (description.uncolouredPixels > 0)
    warnings.push(
      `${plural(description.uncolouredPixels, 'pixel has', 'pixels have')} a colour number the ` +
        'file gives no colour; they are shown as shades of grey.',
    );
  return warnings;
}
