// Large pictures and large files in the page: a 1000 x 30000 text shows every row, drawn in
// turns that let the page's timers run between them; pictures longer or wider than a
// browser's largest canvas show every row too; a small file opened with a large one is shown
// first; a file the page cannot take on is refused from its first bytes, and the memory a large
// file took goes back once it is read.
//
//   GEMIMG=build/gemimg GEMIMG_WEB_SITE_DIR=build/web-wasm32/site node tests/browser/viewer_large_test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { findProgram, skipOrFail } from './support/environment.mjs';
import { gemFile, gemHeader } from './support/gem_files.mjs';
import { samplesDir, testSite } from './support/test_site.mjs';
import {
  comparePicture,
  openViewer,
  pickFiles,
  waitForCards,
  waitForPicture,
} from './support/viewer_page.mjs';

const site = await testSite();

async function expectSamePixels(page, name, reference) {
  const result = await comparePicture(page, reference.path);
  assert.deepEqual(
    [result.width, result.rows],
    [result.referenceWidth, result.referenceHeight],
    `${name}: the tiles and gemimg's PNG differ in size`,
  );
  assert.equal(result.differing, 0, `${name}: ${JSON.stringify(result.first)}`);
}

function tiledText(name) {
  const missing = ['pbmtext', 'pnmtile', 'pbmtogem'].filter((p) => !findProgram([p]));
  if (missing.length > 0) skipOrFail(`netpbm is not installed (missing ${missing.join(', ')})`);
  const file = path.join(site.scratch, name);
  if (!fs.existsSync(file))
    execFileSync('sh', [
      '-c',
      'pbmtext "The quick brown fox jumps over the lazy dog, 0123456789." | ' +
        `pnmtile 1000 30000 | pbmtogem > "${file}"`,
    ]);
  return file;
}

const MiB = 1 << 20;

function decoderMemory(page) {
  return page.evaluate(() => Number(document.body.dataset.decoderMemory));
}

describe('drawing large pictures', () => {
  test('a 1000 x 30000 text shows every row, drawn in turns with timers run between', async () => {
    const name = 'text-1000x30000.img';
    const file = tiledText(name);
    const { page, errors } = await openViewer(site.browser, site.origin);
    await page.evaluate(() => {
      // The page's clock moves a millisecond each time it is read, so that a turn of the slice
      // loop holds the same few steps however fast the machine draws: the picture takes many
      // turns on any machine.
      let now = 0;
      performance.now = () => (now += 1);
      // Once the first rows are shown, a timer notes the rows drawn when it runs. Drawing in
      // one go would leave it nothing to run before the last row; a loop that gives the
      // thread back runs it between two turns.
      window.rowsAtTimer = null;
      const viewer = document.getElementById('viewer');
      const watcher = new MutationObserver(() => {
        const rows = Number(viewer.querySelector('article')?.dataset.rows ?? 0);
        if (rows === 0) return;
        watcher.disconnect();
        setTimeout(() => {
          window.rowsAtTimer = Number(viewer.querySelector('article').dataset.rows);
        }, 0);
      });
      watcher.observe(viewer, { subtree: true, attributeFilter: ['data-rows'] });
    });
    await pickFiles(page, [file]);
    const shown = await waitForPicture(page, name, 240_000);
    assert.equal(shown.state, 'done', shown.message);
    assert.equal(shown.rows, 30000);
    const rowsAtTimer = await page.evaluate(() => window.rowsAtTimer);
    assert.ok(
      rowsAtTimer > 0 && rowsAtTimer < 30000,
      `rows drawn when the timer ran: ${rowsAtTimer}`,
    );
    // No canvas holds more than a strip of the picture.
    const tiles = await page.evaluate(() =>
      [...document.querySelectorAll('#viewer .tiles canvas')].map((c) => c.width * c.height),
    );
    assert.ok(tiles.length > 1 && Math.max(...tiles) <= 1 << 20, `tiles of ${Math.max(...tiles)}`);
    await expectSamePixels(page, name, site.reference(file, name));
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('pictures longer and wider than a browser draws on one canvas show every pixel', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    const strips = [
      { name: 'strip-8x40000.img', width: 8, height: 40000 },
      { name: 'strip-40000x8.img', width: 40000, height: 8 },
    ];
    for (const strip of strips) {
      const file = site.scratchFile(
        strip.name,
        gemFile({ ...strip, value: (x, y) => ((x * 7 + y * 3) % 11 < 4 ? 1 : 0) }),
      );
      await pickFiles(page, [file]);
      const shown = await waitForPicture(page, strip.name);
      assert.equal(shown.state, 'done', shown.message);
      assert.equal(shown.rows, strip.height);
      await expectSamePixels(page, strip.name, site.reference(file, strip.name));
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a small file opened with the large one is shown first', async () => {
    const name = 'text-1000x30000.img';
    const file = tiledText(name);
    const { page, errors } = await openViewer(site.browser, site.origin);
    // The order in which the cards' thumbnails are finished.
    await page.evaluate(() => {
      window.finished = [];
      new MutationObserver((changes) => {
        for (const { target } of changes)
          if (target.dataset.thumbnail === 'done' && !window.finished.includes(target.dataset.file))
            window.finished.push(target.dataset.file);
      }).observe(document.body, { subtree: true, attributeFilter: ['data-thumbnail'] });
    });
    await pickFiles(page, [file, path.join(samplesDir, 'mono.img')]);
    await page.waitForFunction(() => window.finished.length === 2, { timeout: 240_000 });
    assert.deepEqual(await page.evaluate(() => window.finished), ['mono.img', name]);
    const cards = await waitForCards(page, [name, 'mono.img']);
    assert.equal(cards[name].summary, '1000 × 30000, black and white');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('memory', () => {
  test('a file the page cannot take on is refused from its first bytes', async () => {
    // 300 MiB, of which only the header is written: the rest is never read.
    const huge = site.scratchFile('huge-file.img', gemHeader(640, 400));
    fs.truncateSync(huge, 300 * MiB);
    const wide = site.scratchFile('huge-picture.img', gemHeader(65535, 65535));
    const { page, errors } = await openViewer(site.browser, site.origin);
    const before = await decoderMemory(page);
    for (const [file, reason] of [
      [
        huge,
        /too large for this page: it is 300 MiB long, and the page reads files of up to 256 MiB/,
      ],
      [wide, /too large for this page: its 65535 × 65535 pixels would take 16384 MiB of memory/],
    ]) {
      await pickFiles(page, [file]);
      const shown = await waitForPicture(page, path.basename(file));
      assert.equal(shown.state, 'too-large');
      assert.match(shown.message, reason);
      assert.equal(shown.pictureShown, false);
    }
    assert.equal(await decoderMemory(page), before, 'nothing was copied into the module');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the memory a large file took goes back once it is read', async () => {
    // A small picture followed by 24 MiB that the module never reads, but the page must hold.
    const picture = gemFile({ width: 16, height: 16, value: (x, y) => (x + y) & 1 });
    const padded = Buffer.concat([picture, Buffer.alloc(24 * MiB)]);
    const file = site.scratchFile('padded.img', padded);
    const { page, errors } = await openViewer(site.browser, site.origin);
    const before = await decoderMemory(page);
    // The memory in use while the file is held, seen by a watcher of the page's record of it.
    await page.evaluate(() => {
      window.mostMemory = 0;
      new MutationObserver(() => {
        window.mostMemory = Math.max(
          window.mostMemory,
          Number(document.body.dataset.decoderMemory),
        );
      }).observe(document.body, { attributeFilter: ['data-decoder-memory'] });
    });
    await pickFiles(page, [file]);
    assert.equal((await waitForPicture(page, 'padded.img')).state, 'done');
    await expectSamePixels(page, 'padded.img', site.reference(file, 'padded'));
    assert.ok((await page.evaluate(() => window.mostMemory)) > 24 * MiB, 'the file was held');
    assert.equal(await decoderMemory(page), before, 'its memory went back');
    // Small files after it are read in the shared memory, which it never grew.
    await pickFiles(page, [path.join(samplesDir, 'mono.img')]);
    assert.equal((await waitForPicture(page, 'mono.img')).state, 'done');
    assert.ok((await decoderMemory(page)) < 2 * MiB);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
