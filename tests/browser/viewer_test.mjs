// The viewer page in headless Chromium: every sample and real file gives the canvas pixels of
// `gemimg convert` to PNG, a tall scan is drawn over many frames while the page goes on
// answering, broken files get their message without stopping the next, and a picture saved as
// PNG holds the pixels shown.
//
//   GEMIMG=build/gemimg GEMIMG_WEB_SITE_DIR=build/web-wasm32/site node tests/browser/viewer_test.mjs
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { chromiumPath, findProgram, loadPuppeteer, siteDir, skipOrFail } from './support/environment.mjs';
import { startServer } from './support/static_server.mjs';
import {
  compareCanvas,
  dropFiles,
  launchBrowser,
  openViewer,
  pickFiles,
  waitForViews,
} from './support/viewer_page.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const samplesDir = process.env.GEMIMG_SAMPLES_DIR ?? path.join(sourceDir, 'samples');
const wildDir = process.env.GEMIMG_WILD_DIR ?? path.join(sourceDir, '../shared/wild');
const gemimg = process.env.GEMIMG;
if (!gemimg || !fs.existsSync(gemimg)) skipOrFail('GEMIMG does not name the built gemimg command');
const site = siteDir();
const executablePath = chromiumPath();
const puppeteer = await loadPuppeteer();

const imagesIn = (dir) =>
  fs.existsSync(dir)
    ? fs
        .readdirSync(dir)
        .filter((name) => name.toLowerCase().endsWith('.img'))
        .sort()
    : [];

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gemimg-browser-'));
let server;
let origin;
let chromium;

// `gemimg convert FILE scratch/ref/KEY.png`; returns the reference's URL and what gemimg warned.
function reference(file, key) {
  const out = path.join(scratch, 'ref', `${key}.png`);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  const run = spawnSync(gemimg, ['convert', file, out], { encoding: 'utf8' });
  assert.equal(run.status, 0, `gemimg convert ${file}: ${run.stderr}`);
  return { url: `${origin}/scratch/ref/${key}.png`, warnings: run.stderr };
}

async function expectSamePixels(page, name, ref, keepRows) {
  const result = await compareCanvas(page, name, ref.url, keepRows);
  assert.deepEqual(
    [result.width, result.height],
    [result.referenceWidth, result.referenceHeight],
    `${name}: canvas and gemimg's PNG differ in size`,
  );
  assert.equal(result.differing, 0, `${name}: ${JSON.stringify(result.first)}`);
}

before(async () => {
  ({ server, origin } = await startServer({
    '/scratch/': scratch,
    '/samples/': samplesDir,
    '/wild/': wildDir,
    '/': site,
  }));
  chromium = await launchBrowser(puppeteer, executablePath);
});

after(async () => {
  await chromium?.close();
  server?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Waits for the views of `names` (files in `folder`) and holds each to the pixels of gemimg's
// PNG of it; the page must have thrown nothing. Closes the page.
async function expectEveryViewLikeGemimg(page, names, folder, label, errors) {
  const views = await waitForViews(page, names);
  for (const name of names) {
    assert.equal(views[name].state, 'done', `${name}: ${views[name].message}`);
    await expectSamePixels(page, name, reference(path.join(folder, name), `${label}/${name}`));
  }
  assert.deepEqual(errors, []);
  await page.close();
}

describe('pictures equal to gemimg convert', () => {
  test('the samples, picked at once', async () => {
    const names = imagesIn(samplesDir);
    assert.ok(names.length > 0, `no samples in ${samplesDir}`);
    const { page, errors } = await openViewer(chromium.browser, origin);
    await pickFiles(
      page,
      names.map((name) => path.join(samplesDir, name)),
    );
    await expectEveryViewLikeGemimg(page, names, samplesDir, 'samples', errors);
  });

  test('the real files, dropped at once', async (t) => {
    const names = imagesIn(wildDir);
    if (names.length === 0) {
      t.skip(`${wildDir} is absent`);
      return;
    }
    const { page, errors } = await openViewer(chromium.browser, origin);
    await dropFiles(
      page,
      names.map((name) => ({ url: `${origin}/wild/${name}`, name })),
    );
    await expectEveryViewLikeGemimg(page, names, wildDir, 'wild', errors);
  });
});

describe('the page in one file', () => {
  test('opened as a file, it shows a picked file as the served page does', async () => {
    const single = path.join(site, 'gemimg-viewer.html');
    const { page, errors } = await openViewer(
      chromium.browser,
      origin,
      pathToFileURL(single).href,
    );
    const names = ['mono.img', 'indexed8.img'];
    await pickFiles(
      page,
      names.map((name) => path.join(samplesDir, name)),
    );
    await expectEveryViewLikeGemimg(page, names, samplesDir, 'single', errors);
  });
});

describe('drawing progressively', () => {
  test('a 1000 x 30000 tiled text is drawn over many frames while a timer keeps firing and a small file opens', async () => {
    const missing = ['pbmtext', 'pnmtile', 'pbmtogem'].filter((p) => !findProgram([p]));
    if (missing.length > 0) skipOrFail(`netpbm is not installed (missing ${missing.join(', ')})`);
    const name = 'text-1000x30000.img';
    const file = path.join(scratch, name);
    execFileSync('sh', [
      '-c',
      'pbmtext "The quick brown fox jumps over the lazy dog, 0123456789." | ' +
        `pnmtile 1000 30000 | pbmtogem > "${file}"`,
    ]);
    const { page, errors } = await openViewer(chromium.browser, origin);
    // A timer and the animation frames note the rows drawn each time they run.
    await page.evaluate((watched) => {
      const rows = () => {
        const view = [...document.querySelectorAll('article.picture')].find(
          (a) => a.dataset.file === watched,
        );
        return view ? Number(view.dataset.rows) : 0;
      };
      window.seen = { ticks: [], frames: [], whenOtherFinished: null };
      setInterval(() => window.seen.ticks.push({ at: performance.now(), rows: rows() }), 4);
      // The rows of the tall text drawn when the small file dropped with it is finished.
      new MutationObserver(() => {
        const other = document.querySelector('article[data-file="mono.img"]');
        if (other?.dataset.state === 'done' && window.seen.whenOtherFinished === null)
          window.seen.whenOtherFinished = rows();
      }).observe(document.body, { subtree: true, attributeFilter: ['data-state'] });
      const onFrame = () => {
        window.seen.frames.push(rows());
        requestAnimationFrame(onFrame);
      };
      requestAnimationFrame(onFrame);
    }, name);
    await dropFiles(page, [
      { url: `${origin}/scratch/${name}`, name },
      { url: `${origin}/samples/mono.img`, name: 'mono.img' },
    ]);
    const views = await waitForViews(page, [name, 'mono.img'], 240_000);
    assert.equal(views[name].state, 'done', views[name].message);
    assert.equal(views[name].rows, 30000);

    const seen = await page.evaluate(() => window.seen);
    const partway = (values) => new Set(values.filter((r) => r > 0 && r < 30000));
    // Drawing in one go would leave no timer run and no frame between its first and last row.
    // How many there are depends on how fast the machine draws, so one of each is asked for, and
    // that the timer never waited long while the rows were being drawn.
    const tickRows = seen.ticks.map((tick) => tick.rows);
    assert.ok(partway(tickRows).size >= 1, `timer runs while drawing: ${[...partway(tickRows)]}`);
    assert.ok(partway(seen.frames).size >= 1, `frames while drawing: ${[...partway(seen.frames)]}`);
    let longestWait = 0;
    for (let i = 1; i < seen.ticks.length; ++i) {
      const [before, now] = [seen.ticks[i - 1], seen.ticks[i]];
      if (now.rows > 0 && before.rows < 30000) longestWait = Math.max(longestWait, now.at - before.at);
    }
    assert.ok(longestWait < 500, `the timer waited ${longestWait} ms while the rows were drawn`);
    // A small file dropped with it does not wait for it.
    assert.equal(views['mono.img'].state, 'done');
    assert.ok(seen.whenOtherFinished < 30000, `rows drawn then: ${seen.whenOtherFinished}`);
    await expectSamePixels(page, name, reference(file, name));
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('files that are not whole GEM images', () => {
  test('each gets its message and the files after them still open', async () => {
    fs.writeFileSync(path.join(scratch, 'notes.img'), 'Not a picture at all, only some text.\n');
    fs.writeFileSync(path.join(scratch, 'empty.img'), '');
    const whole = fs.readFileSync(path.join(samplesDir, 'planar16.img'));
    const cutName = 'planar16-cut.img';
    const cutFile = path.join(scratch, cutName);
    fs.writeFileSync(cutFile, whole.subarray(0, Math.floor(whole.length * 0.6)));
    const cutRef = reference(cutFile, cutName);
    const dataEnd = Number(/runs out in row (\d+)/.exec(cutRef.warnings)?.[1]);
    assert.ok(dataEnd > 1, `gemimg finds where the cut file's data ends: ${cutRef.warnings}`);

    // 12 planes of an 8 x 1 picture: more than the module can show whole.
    const twelve = [0, 1, 0, 8, 0, 12, 0, 2, 0, 85, 0, 85, 0, 8, 0, 1];
    for (let plane = 0; plane < 12; plane++) twelve.push(plane % 2 ? 0x81 : 0x01);
    fs.writeFileSync(path.join(scratch, 'twelve.img'), Buffer.from(twelve));

    const { page, errors } = await openViewer(chromium.browser, origin);
    const dropped = ['notes.img', 'empty.img', cutName, 'twelve.img'];
    await dropFiles(page, [
      ...dropped.map((name) => ({ url: `${origin}/scratch/${name}`, name })),
      { url: `${origin}/samples/rgb24.img`, name: 'rgb24.img' },
    ]);
    const views = await waitForViews(page, [...dropped, 'rgb24.img']);

    for (const [name, reason] of [
      ['notes.img', /not a GEM raster image: its version word is \d+/],
      ['empty.img', /not a GEM raster image: it is 0 bytes long/],
    ]) {
      assert.equal(views[name].state, 'refused');
      assert.match(views[name].message, reason);
      assert.equal(views[name].pictureShown, false, `${name} shows no picture`);
    }

    const cut = views[cutName];
    assert.equal(cut.state, 'data-ran-out');
    assert.equal(cut.dataEndRow, dataEnd);
    assert.match(cut.message, new RegExp(`cut short: its image data runs out in row ${dataEnd} of`));
    assert.equal(cut.rows, dataEnd - 1);
    // The rows the file holds are gemimg's; those it lacks are left empty.
    await expectSamePixels(page, cutName, cutRef, dataEnd - 1);

    // A picture of mixed-up planes is drawn, and says in plain words that it is wrong.
    assert.equal(views['twelve.img'].state, 'done');
    assert.match(views['twelve.img'].message, /made with 12 colour planes, which the viewer cannot show/);

    assert.equal(views['rgb24.img'].state, 'done');
    await expectSamePixels(page, 'rgb24.img', reference(path.join(samplesDir, 'rgb24.img'), 'rgb24'));
    await pickFiles(page, [path.join(samplesDir, 'mono.img')]);
    const later = await waitForViews(page, ['mono.img']);
    assert.equal(later['mono.img'].state, 'done');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('controls', () => {
  test('every control is labelled, reachable by the keyboard, and the zoom follows its keys', async () => {
    const { page, errors } = await openViewer(chromium.browser, origin);
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'file-picker');
    const names = ['mono.img', 'grafprog.img'].filter((n) =>
      fs.existsSync(path.join(n === 'mono.img' ? samplesDir : wildDir, n)),
    );
    await pickFiles(
      page,
      names.map((n) => path.join(n === 'mono.img' ? samplesDir : wildDir, n)),
    );
    await waitForViews(page, names);
    const controls = await page.evaluate(() =>
      [...document.querySelectorAll('article.picture button, article.picture select')].map(
        (c) => c.getAttribute('aria-label') || c.labels?.[0]?.textContent.trim() || '',
      ),
    );
    assert.ok(controls.length > 0);
    assert.ok(controls.every((label) => label !== ''), `labels: ${JSON.stringify(controls)}`);

    // Tab order from the picker runs through the first view's controls to its picture.
    const reached = [];
    for (let i = 0; i < 7; i++) {
      await page.keyboard.press('Tab');
      reached.push(
        await page.evaluate(
          () => document.activeElement.getAttribute('aria-label') || document.activeElement.tagName,
        ),
      );
    }
    assert.ok(reached.includes('SELECT'), `reached ${reached}`);
    assert.ok(reached.some((r) => r.startsWith('Save ')), `reached ${reached}`);
    assert.ok(reached.some((r) => r.endsWith(', scrollable')), `reached ${reached}`);

    // A small icon opens enlarged by a whole factor with sharp pixels; '+' and '-' on its
    // focused picture step the zoom, '0' returns to 100%.
    const zoomOf = (name) =>
      page.evaluate((n) => {
        const view = document.querySelector(`article[data-file="${n}"]`);
        const canvas = view.querySelector('canvas');
        return {
          value: view.querySelector('select').value,
          cssWidth: canvas.getBoundingClientRect().width,
          width: canvas.width,
          crisp: getComputedStyle(canvas).imageRendering === 'pixelated',
          room: view.querySelector('.stage').clientWidth,
        };
      }, name);
    const icon = await zoomOf('mono.img');
    assert.ok(Number(icon.value) >= 2 && Number.isInteger(Number(icon.value)), icon.value);
    assert.equal(icon.cssWidth, icon.width * Number(icon.value));
    assert.ok(icon.crisp);
    await page.focus('article[data-file="mono.img"] .frame');
    await page.keyboard.press('+');
    assert.ok(Number((await zoomOf('mono.img')).value) > Number(icon.value));
    await page.keyboard.press('0');
    assert.equal((await zoomOf('mono.img')).value, '1');
    await page.keyboard.press('-');
    const reduced = await zoomOf('mono.img');
    assert.equal(reduced.value, '0.5');
    assert.equal(reduced.crisp, false, 'a reduced picture is smoothed');

    // A scan opens fitted to the width of its room, and follows the room when the window
    // narrows (the page hears of that at its next frame).
    if (names.includes('grafprog.img')) {
      assert.equal((await zoomOf('grafprog.img')).value, 'fit-width');
      await page.setViewport({ width: 700, height: 900 });
      await page.waitForFunction(
        () => {
          const view = document.querySelector('article[data-file="grafprog.img"]');
          const width = view.querySelector('canvas').getBoundingClientRect().width;
          return width <= view.querySelector('.stage').clientWidth && width < 640;
        },
        { timeout: 10_000 },
      );
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('saving', () => {
  test('Save as PNG writes the pixels shown', async () => {
    const downloads = path.join(scratch, 'downloads');
    fs.mkdirSync(downloads, { recursive: true });
    const { page } = await openViewer(chromium.browser, origin);
    const cdp = await chromium.browser.target().createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const name = 'planar16.img';
    await pickFiles(page, [path.join(samplesDir, name)]);
    await waitForViews(page, [name]);
    await page.click(`article[data-file="${name}"] button[aria-label^="Save"]`);
    const saved = path.join(downloads, 'planar16.png');
    for (let i = 0; i < 200 && !fs.existsSync(saved); i++)
      await new Promise((resolve) => setTimeout(resolve, 50));
    assert.ok(fs.existsSync(saved), 'planar16.png was downloaded');
    await expectSamePixels(page, name, { url: `${origin}/scratch/downloads/planar16.png` });
    await page.close();
  });
});
