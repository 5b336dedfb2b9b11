// Driving the viewer page: opening files by the picker or by a drop, waiting for their views
// to finish, and reading their canvases against reference PNG files, all in the page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const FINISHED = ['done', 'data-ran-out', 'refused', 'failed'];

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
export async function openViewer(browser, origin, url = `${origin}/`) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewport({ width: 1200, height: 900 });
  await page.goto(url);
  await page.waitForSelector('body[data-ready]');
  return { page, errors };
}

export async function pickFiles(page, paths) {
  const input = await page.$('#file-picker');
  await input.uploadFile(...paths);
}

// A drop of files onto the page, as the browser delivers one: the files are fetched from the
// test server and handed over in the drop event's DataTransfer.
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

// The finished views of the named files: { state, rows, message, dataEndRow }.
export async function waitForViews(page, names, timeout = 60_000) {
  await page.waitForFunction(
    (wanted, finished) =>
      wanted.every((name) =>
        [...document.querySelectorAll('article.picture')].some(
          (a) => a.dataset.file === name && finished.includes(a.dataset.state),
        ),
      ),
    { timeout, polling: 50 },
    names,
    FINISHED,
  );
  return page.evaluate((wanted) => {
    const views = {};
    for (const name of wanted) {
      const a = [...document.querySelectorAll('article.picture')].find(
        (v) => v.dataset.file === name,
      );
      const message = a.querySelector('.message');
      views[name] = {
        state: a.dataset.state,
        rows: Number(a.dataset.rows),
        dataEndRow: Number(a.dataset.dataEndRow ?? 0),
        message: message.hidden ? '' : message.textContent,
        pictureShown: !a.querySelector('.stage').hidden,
      };
    }
    return views;
  }, names);
}

// Compares the canvas of the view of `name` with the PNG at `referenceUrl`, pixel by pixel as
// RGBA. Rows from `keepRows` on (all when it is undefined) must match; the rows after them must
// be empty (transparent). Returns the sizes, the count of differing pixels and the first one.
export async function compareCanvas(page, name, referenceUrl, keepRows) {
  return page.evaluate(
    async (fileName, url, keep) => {
      const view = [...document.querySelectorAll('article.picture')].find(
        (a) => a.dataset.file === fileName,
      );
      const canvas = view.querySelector('canvas');
      const got = canvas
        .getContext('2d')
        .getImageData(0, 0, canvas.width, canvas.height).data;
      const blob = await (await fetch(url)).blob();
      const bitmap = await createImageBitmap(blob, {
        colorSpaceConversion: 'none',
        premultiplyAlpha: 'none',
      });
      const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = scratch.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const want = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const result = {
        width: canvas.width,
        height: canvas.height,
        referenceWidth: bitmap.width,
        referenceHeight: bitmap.height,
        differing: 0,
        first: null,
      };
      if (canvas.width !== bitmap.width || canvas.height !== bitmap.height) return result;
      // One pixel is one 32-bit word of either array, so the loop compares words.
      const gotWords = new Uint32Array(got.buffer, got.byteOffset, got.length / 4);
      const wantWords = new Uint32Array(want.buffer, want.byteOffset, want.length / 4);
      const alpha = new Uint32Array(new Uint8Array([0, 0, 0, 255]).buffer)[0];
      const matched = (keep ?? canvas.height) * canvas.width;
      for (let i = 0; i < gotWords.length; i++) {
        const same = i < matched ? gotWords[i] === wantWords[i] : (gotWords[i] & alpha) === 0;
        if (same) continue;
        result.differing += 1;
        if (!result.first) {
          const bytes = (words) => [...new Uint8Array(words.buffer, words.byteOffset + 4 * i, 4)];
          result.first = {
            x: i % canvas.width,
            y: Math.floor(i / canvas.width),
            actual: bytes(gotWords),
            expected: i < matched ? bytes(wantWords) : 'no pixel (transparent)',
          };
        }
      }
      return result;
    },
    name,
    referenceUrl,
    keepRows,
  );
}
