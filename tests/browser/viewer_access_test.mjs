// The page for everyone: axe-core finds nothing wrong with pictures open, in the light and the
// dark theme; on a phone's screen pictures open fitted and names wrap at their punctuation; the
// zoom follows its controls, keys, the wheel and a pinch around the pointer, and a drag pans.
//
//   GEMIMG=build/gemimg GEMIMG_WEB_SITE_DIR=build/web-wasm32/site node tests/browser/viewer_access_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { describe, test } from 'node:test';

import { skipOrFail } from './support/environment.mjs';
import { gemFile } from './support/gem_files.mjs';
import { samplesDir, testSite, wildDir } from './support/test_site.mjs';
import { openViewer, pickFiles, waitForCards, waitForPicture } from './support/viewer_page.mjs';

const site = await testSite();

function axeSource() {
  try {
    return fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  } catch {
    skipOrFail('axe-core is not installed (npm ci in tests/browser)');
  }
  return '';
}

// What axe-core finds, its rules that are off by default included where they judge names.
async function violations(page) {
  await page.evaluate(axeSource());
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, {
      rules: { 'label-content-name-mismatch': { enabled: true } },
    });
    return result.violations.map((v) => ({
      id: v.id,
      help: v.help,
      nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`),
    }));
  });
  return found;
}

const sample = (name) => path.join(samplesDir, name);
const wild = (name) => (fs.existsSync(path.join(wildDir, name)) ? path.join(wildDir, name) : null);

describe('axe-core', () => {
  for (const theme of ['light', 'dark']) {
    test(`finds nothing with pictures open, in the ${theme} theme`, async () => {
      const { page, errors } = await openViewer(site.browser, site.origin, undefined, { theme });
      const twelve = [0, 1, 0, 8, 0, 12, 0, 2, 0, 85, 0, 85, 0, 8, 0, 1];
      for (let plane = 0; plane < 12; plane++) twelve.push(plane % 2 ? 0x81 : 0x01);
      const files = [
        sample('mono.img'),
        sample('planar16.img'),
        site.scratchFile('notes.img', 'not a picture\n'),
        site.scratchFile('twelve.img', Buffer.from(twelve)),
        wild('tiger.img'),
        wild('exterior8.img'),
      ].filter(Boolean);
      await pickFiles(page, files);
      const names = files.map((f) => path.basename(f));
      await waitForCards(page, names);
      await page.waitForFunction(
        () => document.querySelectorAll('.card[data-thumbnail="drawing"]').length === 0,
      );
      assert.deepEqual(await violations(page), [], 'the grid');
      // Each picture large, its details open: with its warnings, its message, its facts.
      await page.click(`#gallery .card[data-file="${names[0]}"] button`);
      for (const name of names) {
        await waitForPicture(page, name);
        await page.$eval('#viewer details', (d) => (d.open = true));
        assert.deepEqual(await violations(page), [], name);
        await page.click('#viewer .stepping button:last-child');
      }
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
});

// The layout of the picture shown large.
function layout(page) {
  return page.evaluate(() => {
    const view = document.querySelector('#viewer article');
    const tiles = view.querySelector('.tiles').getBoundingClientRect();
    const frame = view.querySelector('.frame');
    return {
      zoom: Number(view.dataset.zoom),
      tilesWidth: tiles.width,
      tilesLeft: tiles.left,
      tilesTop: tiles.top,
      stageWidth: view.querySelector('.stage').clientWidth,
      frameScroll: [frame.scrollLeft, frame.scrollTop],
      select: view.querySelector('.zoom select').value,
      crisp: getComputedStyle(view.querySelector('.tiles canvas')).imageRendering === 'pixelated',
      pageWidth: document.documentElement.scrollWidth,
      viewportWidth: window.innerWidth,
    };
  });
}

describe('a phone', () => {
  const phone = { width: 360, height: 740, isMobile: true, hasTouch: true, deviceScaleFactor: 2 };

  test('opens pictures fitted to its screen, small icons enlarged by a whole factor', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin, undefined, {
      viewport: phone,
    });
    const icon = site.scratchFile(
      'icon-128.img',
      gemFile({ width: 128, height: 128, value: (x, y) => (x ^ y) & 1 }),
    );
    const scan = site.scratchFile(
      'scan.img',
      gemFile({ width: 900, height: 60, value: (x) => x & 1 }),
    );
    for (const file of [icon, scan]) {
      await pickFiles(page, [file]);
      await waitForPicture(page, path.basename(file));
      const shown = await layout(page);
      assert.ok(shown.tilesWidth <= shown.stageWidth, JSON.stringify(shown));
      assert.ok(shown.pageWidth <= shown.viewportWidth, `the page is ${shown.pageWidth} wide`);
      if (file === icon)
        assert.ok(Number.isInteger(shown.zoom) && shown.zoom >= 1, JSON.stringify(shown));
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('wraps long names after their punctuation, never inside a word', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin, undefined, {
      viewport: phone,
    });
    const bytes = fs.readFileSync(sample('mono.img'));
    const names = ['holiday_pictures-from.the_old_atari_disk_number_seven.img', 'second-file.img'];
    await pickFiles(
      page,
      names.map((name) => site.scratchFile(name, bytes)),
    );
    await waitForCards(page, names);
    // The characters each line of a name ends with.
    const lineEnds = (selector) =>
      page.$eval(selector, (node) => {
        const ends = [];
        const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
        let previous = null;
        for (let text = walker.nextNode(); text; text = walker.nextNode()) {
          for (let i = 0; i < text.length; i++) {
            const range = document.createRange();
            range.setStart(text, i);
            range.setEnd(text, i + 1);
            const top = range.getBoundingClientRect().top;
            if (previous && top > previous.top + 1) ends.push(previous.character);
            previous = { top, character: text.data[i] };
          }
        }
        return ends;
      });
    const card = `#gallery .card[data-file="${names[0]}"] .card-name`;
    const cardEnds = await lineEnds(card);
    assert.ok(cardEnds.length > 0, 'the name takes more than one line');
    assert.ok(
      cardEnds.every((c) => '_-.'.includes(c)),
      `lines end with ${cardEnds}`,
    );
    await page.click(`#gallery .card[data-file="${names[0]}"] button`);
    await waitForPicture(page, names[0]);
    const titleEnds = await lineEnds('#viewer h2');
    assert.ok(
      titleEnds.every((c) => '_-.'.includes(c)),
      `lines end with ${titleEnds}`,
    );
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('zoom', () => {
  test('opens small icons enlarged and scans fitted, and follows its buttons and keys', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    await pickFiles(page, [sample('mono.img')]);
    await waitForPicture(page, 'mono.img');
    const icon = await layout(page);
    assert.ok(icon.zoom >= 2 && Number.isInteger(icon.zoom), `opened at ${icon.zoom}`);
    assert.equal(icon.select, 'fit');
    assert.ok(icon.crisp);
    await page.focus('#viewer .frame');
    await page.keyboard.press('+');
    assert.ok((await layout(page)).zoom > icon.zoom);
    await page.keyboard.press('1');
    assert.equal((await layout(page)).zoom, 1);
    await page.keyboard.press('-');
    const reduced = await layout(page);
    assert.equal(reduced.zoom, 0.5);
    assert.equal(reduced.crisp, false, 'a reduced picture is smoothed');
    await page.keyboard.press('0');
    assert.equal((await layout(page)).zoom, icon.zoom, '0 fits again');
    await page.click('#viewer [aria-label="Zoom in"]');
    assert.ok((await layout(page)).zoom > icon.zoom);

    // A scan fits the width of its room, and follows the room when the window narrows.
    const scan = site.scratchFile(
      'wide-scan.img',
      gemFile({ width: 1600, height: 300, value: (x, y) => (x + y) & 1 }),
    );
    await pickFiles(page, [scan]);
    await waitForPicture(page, 'wide-scan.img');
    const fitted = await layout(page);
    assert.ok(Math.abs(fitted.tilesWidth - fitted.stageWidth + 2) < 1, JSON.stringify(fitted));
    await page.setViewport({ width: 700, height: 900 });
    await page.waitForFunction(
      () => {
        const view = document.querySelector('#viewer article');
        const width = view.querySelector('.tiles').getBoundingClientRect().width;
        return width <= view.querySelector('.stage').clientWidth && width < 680;
      },
      { timeout: 10_000 },
    );
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the wheel and a pinch zoom around the pointer, a drag pans', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin, undefined, {
      viewport: { width: 1200, height: 900, hasTouch: true },
    });
    const file = site.scratchFile(
      'checks.img',
      gemFile({ width: 400, height: 300, value: (x, y) => ((x >> 3) ^ (y >> 3)) & 1 }),
    );
    await pickFiles(page, [file]);
    await waitForPicture(page, 'checks.img');
    // The picture's pixel under a point of the screen.
    const pixelAt = async (x, y) => {
      const shown = await layout(page);
      return [(x - shown.tilesLeft) / shown.zoom, (y - shown.tilesTop) / shown.zoom];
    };
    const start = await layout(page);
    const point = { x: start.tilesLeft + 150, y: start.tilesTop + 100 };
    const before = await pixelAt(point.x, point.y);
    await page.mouse.move(point.x, point.y);
    // Enough to make the picture larger than its frame, which then scrolls to keep the pixel.
    await page.mouse.wheel({ deltaY: -600 });
    await page.waitForFunction(
      (z) => Number(document.querySelector('#viewer article').dataset.zoom) > z,
      {},
      start.zoom,
    );
    const wheeled = await layout(page);
    const after = await pixelAt(point.x, point.y);
    assert.ok(Math.hypot(after[0] - before[0], after[1] - before[1]) < 1, `${before} -> ${after}`);
    assert.ok(!['fit', 'whole'].includes(wheeled.select), 'the select names the factor reached');

    // Dragging moves the picture with the pointer.
    await page.mouse.move(point.x, point.y);
    await page.mouse.down();
    await page.mouse.move(point.x + 40, point.y + 32, { steps: 4 });
    await page.mouse.up();
    const dragged = await layout(page);
    assert.deepEqual(
      [
        dragged.frameScroll[0] - wheeled.frameScroll[0],
        dragged.frameScroll[1] - wheeled.frameScroll[1],
      ],
      [-40, -32],
    );

    // Two fingers moving apart zoom in about their middle.
    const cdp = await page.createCDPSession();
    const touch = (type, spread) =>
      cdp.send('Input.dispatchTouchEvent', {
        type,
        touchPoints:
          type === 'touchEnd'
            ? []
            : [
                { x: point.x - spread, y: point.y, id: 1 },
                { x: point.x + spread, y: point.y, id: 2 },
              ],
      });
    const pinchedFrom = await pixelAt(point.x, point.y);
    await touch('touchStart', 20);
    for (const spread of [30, 40, 50, 60]) await touch('touchMove', spread);
    await touch('touchEnd', 60);
    const pinched = await layout(page);
    assert.ok(
      Math.abs(pinched.zoom / dragged.zoom - 3) < 0.05,
      `${dragged.zoom} -> ${pinched.zoom}`,
    );
    const pinchedTo = await pixelAt(point.x, point.y);
    const moved = Math.hypot(pinchedTo[0] - pinchedFrom[0], pinchedTo[1] - pinchedFrom[1]);
    assert.ok(moved < 1, `${pinchedFrom} -> ${pinchedTo}`);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
