// What leaves the page: Save as PNG writes the PNG `gemimg convert` writes for the file (the
// same colour type, depth, palette, pHYs and rows), a cut file's made-up rows included, from the
// rows kept as the picture was shown where they are all of the PNG's; Save palette writes the
// PNG's palette as a GIMP palette; Copy puts the picture on the clipboard.
//
//   GEMIMG=build/gemimg GEMIMG_WEB_SITE_DIR=build/web-wasm32/site node tests/browser/viewer_saving_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { gemFile } from './support/gem_files.mjs';
import { readPng, rgbaOf } from './support/png.mjs';
import { imagesIn, samplesDir, testSite, wildDir } from './support/test_site.mjs';
import { openViewer, pickFiles, waitForPicture } from './support/viewer_page.mjs';

const site = await testSite();

// Downloads of the page go to a folder of their own; returns a function that waits for the
// download of a file name and gives its bytes.
async function catchDownloads(page, folder) {
  fs.mkdirSync(folder, { recursive: true });
  const cdp = await page.createCDPSession();
  const names = new Map(); // guid -> suggested file name
  const done = new Map(); // file name -> its download's end state
  const waiting = new Map(); // file name -> resolve
  cdp.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
  cdp.on('Browser.downloadProgress', (event) => {
    if (event.state === 'inProgress') return;
    const name = names.get(event.guid);
    done.set(name, event.state);
    waiting.get(name)?.();
  });
  await cdp.send('Browser.setDownloadBehavior', {
    behavior: 'allow',
    downloadPath: folder,
    eventsEnabled: true,
  });
  return async (name) => {
    if (!done.has(name)) await new Promise((resolve) => waiting.set(name, resolve));
    waiting.delete(name);
    assert.equal(done.get(name), 'completed', `the download of ${name}`);
    done.delete(name);
    return fs.readFileSync(path.join(folder, name));
  };
}

function filesToSave() {
  const files = [...imagesIn(samplesDir).map((name) => path.join(samplesDir, name))];
  files.push(...imagesIn(wildDir).map((name) => path.join(wildDir, name)));
  // A cut file: gemimg writes every row the module delivers, made-up ones included.
  const whole = fs.readFileSync(path.join(samplesDir, 'planar16.img'));
  files.push(site.scratchFile('cut.img', whole.subarray(0, Math.floor(whole.length * 0.6))));
  // Two colours of the file's own, a delivered 1 black: a 1-bit palette, no longer grey.
  const palette = [
    [0, 0, 0],
    [1000, 1000, 1000],
  ];
  files.push(
    site.scratchFile(
      'reversed.img',
      gemFile({ width: 21, height: 5, value: (x, y) => (x ^ y) & 1, palette }),
    ),
  );
  // Pixels of 85 x 170 µm: 299 x 149 dpi in pHYs.
  const tall = { width: 9, height: 4, pixelWidth: 85, pixelHeight: 170 };
  files.push(site.scratchFile('tall-pixels.img', gemFile({ ...tall, value: (x) => x & 1 })));
  return files;
}

describe('saving', () => {
  test('Save as PNG writes the PNG gemimg convert writes', async () => {
    const kinds = new Set();
    for (const file of filesToSave()) {
      // A page for each file: Chromium lets a page download ten files at most unasked.
      const { page, errors } = await openViewer(site.browser, site.origin);
      const downloaded = await catchDownloads(page, path.join(site.scratch, 'downloads'));
      const name = path.basename(file);
      await pickFiles(page, [file]);
      await waitForPicture(page, name);
      // The file's bytes are read again only for a cut file, whose PNG has rows the page never
      // showed.
      await page.evaluate(() => {
        window.fileReads = 0;
        const read = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = function arrayBuffer() {
          window.fileReads += 1;
          return read.call(this);
        };
      });
      await (await page.$$('xpath/.//button[text()="Save as PNG"]'))[0].click();
      const saved = readPng(await downloaded(name.replace(/\.img$/, '.png')));
      assert.equal(await page.evaluate(() => window.fileReads), name === 'cut.img' ? 1 : 0, name);
      const wanted = readPng(fs.readFileSync(site.reference(file, `saving/${name}`).path));
      const form = (png) => ({
        size: [png.width, png.height],
        colourType: png.colourType,
        bitDepth: png.bitDepth,
        palette: png.palette,
        phys: png.phys,
        interlace: png.interlace,
      });
      assert.deepEqual(form(saved), form(wanted), name);
      assert.equal(saved.rows.length, wanted.rows.length, name);
      saved.rows.forEach((row, y) => assert.ok(row.equals(wanted.rows[y]), `${name}: row ${y}`));
      kinds.add(`${wanted.colourType}/${wanted.bitDepth}/${wanted.phys ? 'pHYs' : '-'}`);
      assert.deepEqual(errors, []);
      await page.close();
    }
    // Every form gemimg writes was among them.
    for (const kind of ['0/1/pHYs', '3/1/pHYs', '3/4/-', '3/8/pHYs', '2/8/pHYs', '0/1/-'])
      assert.ok(kinds.has(kind), `${kind} among ${[...kinds]}`);
  });

  test('Save palette writes the PNG palette as a GIMP palette', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    const downloaded = await catchDownloads(page, path.join(site.scratch, 'palettes'));
    const file = path.join(samplesDir, 'planar16.img');
    await pickFiles(page, [file]);
    await waitForPicture(page, 'planar16.img');
    const [button] = await page.$$('xpath/.//button[text()="Save palette"]');
    await button.click();
    const lines = (await downloaded('planar16.gpl')).toString('utf8').trimEnd().split('\n');
    assert.deepEqual(lines.slice(0, 4), ['GIMP Palette', 'Name: planar16', 'Columns: 16', '#']);
    const colours = lines.slice(4).map((line) => {
      const [r, g, b] = line.trim().split(/\s+/).map(Number);
      return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
    });
    assert.deepEqual(colours, readPng(fs.readFileSync(site.reference(file, 'gpl').path)).palette);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Copy puts the picture on the clipboard', async () => {
    const context = site.browser.defaultBrowserContext();
    await context.overridePermissions(site.origin, [
      'clipboard-read',
      'clipboard-write',
      'clipboard-sanitized-write',
    ]);
    const { page, errors } = await openViewer(site.browser, site.origin);
    await page.bringToFront();
    const file = path.join(samplesDir, 'rgb24.img');
    await pickFiles(page, [file]);
    await waitForPicture(page, 'rgb24.img');
    const [button] = await page.$$('xpath/.//button[text()="Copy"]');
    await button.click();
    await page.waitForFunction(() =>
      /clipboard/.test(document.querySelector('#viewer .save-status').textContent),
    );
    assert.equal(
      await page.$eval('#viewer .save-status', (p) => p.textContent),
      'The picture is on the clipboard.',
    );
    const copied = await page.evaluate(async () => {
      const [item] = await navigator.clipboard.read();
      const bytes = new Uint8Array(await (await item.getType('image/png')).arrayBuffer());
      let text = '';
      for (const byte of bytes) text += String.fromCharCode(byte);
      return btoa(text);
    });
    const got = readPng(Buffer.from(copied, 'base64'));
    const wanted = readPng(fs.readFileSync(site.reference(file, 'copy').path));
    assert.deepEqual([got.width, got.height], [wanted.width, wanted.height]);
    assert.ok(rgbaOf(got).equals(rgbaOf(wanted)), "the copied pixels are gemimg's");
    assert.deepEqual(errors, []);
    await page.close();
  });
});
