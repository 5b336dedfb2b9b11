// Driving the viewer page: opening files by the pickers, a drop or the address, waiting for the
// picture shown large and for the cards of the grid, and holding what the page drew to a PNG
// file, tile by tile.
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { readPng, rgbaOf } from './png.mjs';

const FINISHED = ['done', 'data-ran-out', 'refused', 'too-large', 'failed'];

export async function launchBrowser(puppeteer, executablePath) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'gemimg-chromium-'));
  const args = [
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    // Containers often give /dev/shm too little room for the browser's shared memory.
    '--disable-dev-shm-usage',
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath,
    headless: true,
    pipe: true,
    userDataDir,
    args,
  });
  return {
    browser,
    async close() {
      await browser.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// The page at `url` (the served page by default), ready for files.
export async function openViewer(browser, origin, url = `${origin}/`, options = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewport(options.viewport ?? { width: 1200, height: 900 });
  if (options.theme)
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: options.theme }]);
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
  return { page, errors };
}

export async function pickFiles(page, paths) {
  const input = await page.$('#file-picker');
  await input.uploadFile(...paths);
}

// A folder chosen with the folder picker.
export async function pickFolder(page, folder) {
  const input = await page.$('#folder-picker');
  await input.uploadFile(folder);
}

// A drop of files or folders from the disk, as the browser delivers one when a user drags them
// onto the page.
export async function dropPaths(page, paths) {
  const cdp = await page.createCDPSession();
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await cdp.send('Input.dispatchDragEvent', { type, x: 200, y: 200, data });
  await cdp.detach();
}

// A drop of files made in the page: they are fetched from the test server and handed over in
// the drop event's DataTransfer.
export async function dropFiles(page, files) {
  await page.evaluate(async (items) => {
    const transfer = new DataTransfer();
    for (const { url, name } of items) {
      const blob = await (await fetch(url)).blob();
      transfer.items.add(new File([blob], name));
    }
    for (const type of ['dragenter', 'dragover', 'drop'])
      document.body.dispatchEvent(
        new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }),
      );
  }, files);
}

// The picture shown large, once it is of `name` and finished: { name, state, rows, message,
// dataEndRow, pictureShown, zoom, aspect, warnings }.
export async function waitForPicture(page, name, timeout = 60_000) {
  await page.waitForFunction(
    (wanted, finished) => {
      const a = document.querySelector('#viewer article.picture');
      return a && a.dataset.file === wanted && finished.includes(a.dataset.state);
    },
    { timeout, polling: 50 },
    name,
    FINISHED,
  );
  return page.evaluate(() => {
    const a = document.querySelector('#viewer article.picture');
    const message = a.querySelector('.message');
    return {
      name: a.dataset.file,
      state: a.dataset.state,
      rows: Number(a.dataset.rows),
      dataEndRow: Number(a.dataset.dataEndRow ?? 0),
      message: message.hidden ? '' : message.textContent,
      pictureShown: !a.querySelector('.stage').hidden,
      zoom: Number(a.dataset.zoom ?? 0),
      aspect: Number(a.dataset.aspect ?? 1),
      warnings: [...a.querySelectorAll('.warnings li')].map((li) => li.textContent),
      facts: a.querySelector('.facts').innerText,
    };
  });
}

// The cards of the grid once every one of `names` has said what it is: { name: { state, kind,
// summary, thumbnail } }.
export async function waitForCards(page, names, timeout = 60_000) {
  await page.waitForFunction(
    (wanted) => {
      const cards = [...document.querySelectorAll('#gallery .card')];
      return wanted.every((name) =>
        cards.some((c) => c.dataset.file === name && c.dataset.state !== 'waiting'),
      );
    },
    { timeout, polling: 50 },
    names,
  );
  return page.evaluate(() => {
    const cards = {};
    for (const c of document.querySelectorAll('#gallery .card'))
      cards[c.dataset.file] = {
        state: c.dataset.state,
        kind: c.dataset.kind,
        summary: c.querySelector('.card-summary').textContent,
        thumbnail: c.dataset.thumbnail ?? '',
        hidden: c.hidden,
      };
    return cards;
  });
}

// The RGBA of a tile, whichever kind of canvas shows it, drawn on a canvas of its own.
const TILE_PIXELS = `(canvas) => {
  const copy = new OffscreenCanvas(canvas.width, canvas.height).getContext('2d');
  copy.drawImage(canvas, 0, 0);
  return copy.getImageData(0, 0, canvas.width, canvas.height).data;
}`;

// Each tile of the picture shown large: its place, size and the SHA-256 of its RGBA.
function tileDigests(page) {
  return page.evaluate(async (pixelsOf) => {
    const pixels = eval(pixelsOf);
    const tiles = [...document.querySelectorAll('#viewer .tiles canvas')];
    return Promise.all(
      tiles.map(async (canvas) => {
        const data = pixels(canvas);
        const digest = await crypto.subtle.digest('SHA-256', data);
        return {
          x: Number(canvas.dataset.x),
          y: Number(canvas.dataset.y),
          width: canvas.width,
          height: canvas.height,
          digest: [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join(''),
        };
      }),
    );
  }, TILE_PIXELS);
}

function tileRgba(page, x, y) {
  return page.evaluate(
    (tx, ty, pixelsOf) => {
      const selector = `#viewer .tiles canvas[data-x="${tx}"][data-y="${ty}"]`;
      const data = eval(pixelsOf)(document.querySelector(selector));
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000)
        text += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return btoa(text);
    },
    x,
    y,
    TILE_PIXELS,
  );
}

// Holds the picture shown large to the PNG file at `pngPath`: rows before `keepRows` (all when
// undefined) must be the PNG's, the rows after them without pixels (transparent). Returns
// { width, rows, referenceWidth, referenceHeight, differing, first }, `rows` being the rows the
// tiles cover from the top.
export async function comparePicture(page, pngPath, keepRows) {
  const png = readPng(fs.readFileSync(pngPath));
  const tiles = await tileDigests(page);
  const keep = keepRows ?? png.height;
  const result = {
    width: tiles.reduce((w, t) => Math.max(w, t.x + t.width), 0),
    rows: tiles.reduce((rows, t) => rows + (t.x === 0 ? t.height : 0), 0),
    referenceWidth: png.width,
    referenceHeight: png.height,
    differing: 0,
    first: null,
  };
  if (result.width !== png.width || result.rows > png.height) return result;
  for (const tile of tiles) {
    const wanted = rgbaOf(png, tile.x, tile.y, tile.x + tile.width, tile.y + tile.height);
    const rowBytes = tile.width * 4;
    for (let row = Math.max(0, keep - tile.y); row < tile.height; row++)
      wanted.fill(0, row * rowBytes, (row + 1) * rowBytes);
    if (crypto.createHash('sha256').update(wanted).digest('hex') === tile.digest) continue;
    const got = Buffer.from(await tileRgba(page, tile.x, tile.y), 'base64');
    for (let i = 0; i < got.length; i += 4) {
      if (got.compare(wanted, i, i + 4, i, i + 4) === 0) continue;
      result.differing += 1;
      result.first ??= {
        x: tile.x + ((i / 4) % tile.width),
        y: tile.y + Math.floor(i / 4 / tile.width),
        actual: [...got.subarray(i, i + 4)],
        expected: [...wanted.subarray(i, i + 4)],
      };
    }
  }
  return result;
}
