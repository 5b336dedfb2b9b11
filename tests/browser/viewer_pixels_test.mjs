// The page in headless Chromium shows every sample and real file with the pixels of
// `gemimg convert` to PNG, with the pixel shape from the file and without (which changes only
// the size a picture is shown at), from the served page and from the page in one file; files
// that are not whole GEM images get their message and the files after them still open.
//
//   GEMIMG=build/gemimg GEMIMG_WEB_SITE_DIR=build/web-wasm32/site node tests/browser/viewer_pixels_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
  comparePicture,
  dropFiles,
  dropPaths,
  openViewer,
  pickFiles,
  waitForCards,
  waitForPicture,
} from './support/viewer_page.mjs';
import { imagesIn, samplesDir, testSite, wildDir } from './support/test_site.mjs';

const site = await testSite();

async function expectSamePixels(page, name, reference, keepRows) {
  const result = await comparePicture(page, reference.path, keepRows);
  assert.equal(result.width, result.referenceWidth, `${name}: width of the tiles and gemimg's PNG`);
  if (keepRows === undefined)
    assert.equal(
      result.rows,
      result.referenceHeight,
      `${name}: rows of the tiles and gemimg's PNG`,
    );
  else assert.ok(result.rows >= keepRows, `${name}: the tiles cover ${result.rows} rows`);
  assert.equal(result.differing, 0, `${name}: ${JSON.stringify(result.first)}`);
}

// The size the picture shown large is drawn at, and its pixels' size.
function shownSize(page) {
  return page.evaluate(() => {
    const tiles = document.querySelector('#viewer .tiles').getBoundingClientRect();
    return { width: tiles.width, height: tiles.height };
  });
}

// Opens the first card and steps with Next through the pictures of `files` ({ name, path }, in
// the order they were given to the page), holding each to gemimg's PNG of it.
async function expectEachLikeGemimg(page, files, label) {
  const names = files.map((f) => f.name);
  await waitForCards(page, names);
  // Next goes to the next card: in another order, the pictures below would not come.
  assert.deepEqual(
    await page.evaluate(() =>
      [...document.querySelectorAll('#gallery .card')].map((c) => c.dataset.file),
    ),
    names,
    'the cards are in the order the files were given',
  );
  await page.click(`#gallery .card[data-file="${files[0].name}"] button`);
  for (const [index, file] of files.entries()) {
    const shown = await waitForPicture(page, file.name);
    assert.equal(shown.state, 'done', `${file.name}: ${shown.message}`);
    await expectSamePixels(page, file.name, site.reference(file.path, `${label}/${file.name}`));
    if (index < files.length - 1) await page.click('#viewer .stepping button:last-child');
  }
}

const filesIn = (dir) => imagesIn(dir).map((name) => ({ name, path: path.join(dir, name) }));

describe('pictures equal to gemimg convert', () => {
  test('the samples, picked at once, with pixels shown as stored', async () => {
    const files = filesIn(samplesDir);
    assert.ok(files.length > 0, `no samples in ${samplesDir}`);
    const { page, errors } = await openViewer(site.browser, site.origin);
    await page.evaluate(() =>
      localStorage.setItem('gemimg-viewer-settings', '{"aspectCorrected":false}'),
    );
    await page.reload();
    await page.waitForSelector('body[data-ready]');
    await pickFiles(
      page,
      files.map((f) => f.path),
    );
    await expectEachLikeGemimg(page, files, 'samples');
    await page.evaluate(() => localStorage.clear());
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the real files, dropped at once, with the pixel shape from the file', async (t) => {
    const files = filesIn(wildDir);
    if (files.length === 0) {
      t.skip(`${wildDir} is absent`);
      return;
    }
    const { page, errors } = await openViewer(site.browser, site.origin);
    await dropPaths(
      page,
      files.map((f) => f.path),
    );
    await expectEachLikeGemimg(page, files, 'wild');

    // tiger.img's pixels are 169 x 372 µm: shown 2.2 times as tall as they are stored, and as
    // stored once the pixel shape is turned off, with the same pixels.
    const tiger = files.find((f) => f.name === 'tiger.img');
    if (tiger) {
      await page.click('#viewer .back');
      await page.click('#gallery .card[data-file="tiger.img"] button');
      const corrected = await waitForPicture(page, 'tiger.img');
      assert.ok(Math.abs(corrected.aspect - 372 / 169) < 1e-9, `aspect ${corrected.aspect}`);
      const tall = await shownSize(page);
      assert.ok(Math.abs(tall.height / tall.width - (152 * 372) / (384 * 169)) < 0.01);
      assert.match(corrected.facts, /Pixels 169 × 372 µm, shown 1\s:\s2\.2/);
      await page.click('#viewer .aspect input');
      const stored = await shownSize(page);
      assert.ok(Math.abs(stored.height / stored.width - 152 / 384) < 0.01, JSON.stringify(stored));
      await expectSamePixels(page, 'tiger.img', site.reference(tiger.path, 'wild/tiger.img'));
      // Remembered: every picture opened from now on shows stored pixels, until turned on.
      await page.reload();
      await page.waitForSelector('body[data-ready]');
      assert.equal(await page.evaluate(() => document.body.dataset.aspectCorrected), 'false');
      await pickFiles(page, [tiger.path]);
      assert.equal((await waitForPicture(page, 'tiger.img')).aspect, 1);
      await expectSamePixels(page, 'tiger.img', site.reference(tiger.path, 'wild/tiger.img'));
      await page.click('#viewer .aspect input');
      assert.ok((await waitForPicture(page, 'tiger.img')).aspect > 2);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('the page in one file', () => {
  test('opened as a file, it shows picked files as the served page does', async () => {
    const single = path.join(site.site, 'gemimg-viewer.html');
    const { page, errors } = await openViewer(
      site.browser,
      site.origin,
      pathToFileURL(single).href,
    );
    const files = ['mono.img', 'indexed8.img'].map((name) => ({
      name,
      path: path.join(samplesDir, name),
    }));
    await pickFiles(
      page,
      files.map((f) => f.path),
    );
    await expectEachLikeGemimg(page, files, 'single');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('files that are not whole GEM images', () => {
  test('each gets its message and the files after them still open', async () => {
    site.scratchFile('notes.img', 'Not a picture at all, only some text.\n');
    site.scratchFile('empty.img', '');
    const whole = fs.readFileSync(path.join(samplesDir, 'planar16.img'));
    const cutName = 'planar16-cut.img';
    const cutFile = site.scratchFile(cutName, whole.subarray(0, Math.floor(whole.length * 0.6)));
    const cutRef = site.reference(cutFile, cutName);
    const dataEnd = Number(/runs out in row (\d+)/.exec(cutRef.warnings)?.[1]);
    assert.ok(dataEnd > 1, `gemimg finds where the cut file's data ends: ${cutRef.warnings}`);

    // 12 planes of an 8 x 1 picture: more than the module can show whole.
    const twelve = [0, 1, 0, 8, 0, 12, 0, 2, 0, 85, 0, 85, 0, 8, 0, 1];
    for (let plane = 0; plane < 12; plane++) twelve.push(plane % 2 ? 0x81 : 0x01);
    site.scratchFile('twelve.img', Buffer.from(twelve));

    const { page, errors } = await openViewer(site.browser, site.origin);
    const dropped = ['notes.img', 'empty.img', cutName, 'twelve.img'];
    await dropFiles(page, [
      ...dropped.map((name) => ({ url: `${site.origin}/scratch/${name}`, name })),
      { url: `${site.origin}/samples/rgb24.img`, name: 'rgb24.img' },
    ]);
    const cards = await waitForCards(page, [...dropped, 'rgb24.img']);
    for (const name of ['notes.img', 'empty.img']) {
      assert.equal(cards[name].state, 'refused');
      assert.equal(cards[name].kind, 'refused');
      assert.equal(cards[name].summary, 'Not a GEM raster image');
    }

    const open = async (name) => {
      await page.click(`#gallery .card[data-file="${name}"] button`);
      const shown = await waitForPicture(page, name);
      return shown;
    };
    for (const [name, reason] of [
      ['notes.img', /not a GEM raster image: its version word is \d+/],
      ['empty.img', /not a GEM raster image: it is 0 bytes long/],
    ]) {
      const shown = await open(name);
      assert.equal(shown.state, 'refused');
      assert.match(shown.message, reason);
      assert.equal(shown.pictureShown, false, `${name} shows no picture`);
      await page.click('#viewer .back');
    }

    const cut = await open(cutName);
    assert.equal(cut.state, 'data-ran-out');
    assert.equal(cut.dataEndRow, dataEnd);
    assert.match(
      cut.message,
      new RegExp(`cut short: its image data runs out in row ${dataEnd} of`),
    );
    assert.equal(cut.rows, dataEnd - 1);
    // The rows the file holds are gemimg's; those it lacks are left empty.
    await expectSamePixels(page, cutName, cutRef, dataEnd - 1);
    await page.click('#viewer .back');

    // A picture of mixed-up planes is drawn, and says in plain words that it is wrong.
    const mixed = await open('twelve.img');
    assert.equal(mixed.state, 'done');
    assert.ok(
      mixed.warnings.some((w) =>
        /made with 12 colour planes, which the viewer cannot show/.test(w),
      ),
      JSON.stringify(mixed.warnings),
    );
    await page.click('#viewer .back');

    const rgb = await open('rgb24.img');
    assert.equal(rgb.state, 'done');
    await expectSamePixels(
      page,
      'rgb24.img',
      site.reference(path.join(samplesDir, 'rgb24.img'), 'rgb24'),
    );
    await pickFiles(page, [path.join(samplesDir, 'mono.img')]);
    assert.equal((await waitForPicture(page, 'mono.img')).state, 'done');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
