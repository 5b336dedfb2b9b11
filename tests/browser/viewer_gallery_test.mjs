// The grid of many files: a folder of 200 generated files, picked or dropped, opens as cards in
// name order, reading pictures only for the cards near the screen; the kinds filter the cards;
// the keyboard alone opens a card, steps through the pictures and goes back; Close leaves the
// focus somewhere sensible; an address opens a file, and names the picture shown.
//
//   GEMIMG=build/gemimg GEMIMG_WEB_SITE_DIR=build/web-wasm32/site node tests/browser/viewer_gallery_test.mjs
import assert from 'node:assert/strict';
import path from 'node:path';
import { before, describe, test } from 'node:test';

import { gemFile } from './support/gem_files.mjs';
import { samplesDir, testSite } from './support/test_site.mjs';
import {
  dropPaths,
  openViewer,
  pickFiles,
  pickFolder,
  waitForCards,
  waitForPicture,
} from './support/viewer_page.mjs';

const site = await testSite();

// p1.img to p197.img, p198.XIMG and sub/q1.img, sub/q2.img: monochrome and 16-colour pictures
// of many sizes, p5.img a text; and files the folder holds besides pictures.
const folder = path.join(site.scratch, 'folder');
const pictures = [];
before(() => {
  for (let n = 1; n <= 200; n++) {
    const name = n <= 197 ? `p${n}.img` : n === 198 ? 'p198.XIMG' : `sub/q${n - 198}.img`;
    const planes = n % 3 === 0 ? 4 : 1;
    const width = 8 + ((n * 37) % 300);
    const height = 4 + ((n * 53) % 200);
    const bytes =
      n === 5
        ? Buffer.from('Only some notes.\n')
        : gemFile({ width, height, planes, value: (x, y) => (x * n + y) % (1 << planes) });
    site.scratchFile(path.join('folder', name), bytes);
    const kind = n === 5 ? 'refused' : planes === 4 ? 'colour' : 'monochrome';
    pictures.push({ name: path.basename(name), kind });
  }
  site.scratchFile('folder/readme.txt', 'not a picture\n');
  site.scratchFile('folder/sub/notes.doc', 'not a picture either\n');
});

const cardNames = (page) =>
  page.evaluate(() => [...document.querySelectorAll('#gallery .card')].map((c) => c.dataset.file));

// How many cards were reading their thumbnails at once, at most, from now on.
async function watchThumbnails(page) {
  await page.evaluate(() => {
    window.mostAtOnce = 0;
    new MutationObserver(() => {
      const drawing = document.querySelectorAll('.card[data-thumbnail="drawing"]').length;
      window.mostAtOnce = Math.max(window.mostAtOnce, drawing);
    }).observe(document.body, { subtree: true, attributeFilter: ['data-thumbnail'] });
  });
}

function thumbnailsQuiet(page) {
  return page.waitForFunction(
    () => document.querySelectorAll('.card[data-thumbnail="drawing"]').length === 0,
    { polling: 50, timeout: 60_000 },
  );
}

describe('a folder of 200 files', () => {
  test('opens as a grid in name order, reading the pictures of the cards near the screen', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    await watchThumbnails(page);
    await pickFolder(page, folder);
    const cards = await waitForCards(
      page,
      pictures.map((p) => p.name),
    );
    assert.deepEqual(
      await cardNames(page),
      pictures.map((p) => p.name),
    );
    for (const { name, kind } of pictures) assert.equal(cards[name].kind, kind, name);
    assert.equal(cards['p5.img'].summary, 'Not a GEM raster image');
    assert.match(cards['p3.img'].summary, /^119 × 163, (colour|16 standard colours)$/);

    // The first screen of cards gets its thumbnails; those far below wait for the screen.
    await thumbnailsQuiet(page);
    const read = () =>
      page.evaluate(() => document.querySelectorAll('.card[data-thumbnail="done"]').length);
    const first = await read();
    assert.ok(first > 0 && first < 100, `${first} thumbnails read without scrolling`);
    const lastCard = '#gallery .card[data-file="q2.img"]';
    assert.equal(await page.$eval(lastCard, (c) => c.dataset.thumbnail ?? ''), '');
    await page.$eval(lastCard, (c) => c.scrollIntoView());
    await page.waitForSelector(`${lastCard}[data-thumbnail="done"]`);
    assert.ok((await page.evaluate(() => window.mostAtOnce)) <= 2, 'a few thumbnails at once');
    // Read, a thumbnail is a small image, not a canvas.
    assert.equal(await page.$eval(lastCard, (c) => c.querySelector('.thumb img') !== null), true);

    // The kinds filter the cards.
    const shownCards = () =>
      page.evaluate(() => [...document.querySelectorAll('#gallery .card:not([hidden])')].length);
    const count = (kind) => pictures.filter((p) => p.kind === kind).length;
    for (const [label, kind] of [
      ['Monochrome', 'monochrome'],
      ['Colour', 'colour'],
      ['Not shown', 'refused'],
    ]) {
      const [radio] = await page.$$(`xpath/.//label[contains(., "${label}")]/input`);
      await radio.click();
      assert.equal(await shownCards(), count(kind), label);
    }
    const [all] = await page.$$('xpath/.//label[contains(., "All")]/input');
    await all.click();
    assert.equal(await shownCards(), 200);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('dropped, gives its pictures in name order', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    await dropPaths(page, [folder]);
    await waitForCards(
      page,
      pictures.map((p) => p.name),
    );
    assert.deepEqual(
      await cardNames(page),
      pictures.map((p) => p.name),
    );
    assert.deepEqual(errors, []);
    await page.close();
  });
});

const sampleFiles = ['mono.img', 'planar16.img', 'rgb24.img'].map((n) => path.join(samplesDir, n));

// The name of the focused element (its label's own words for a control inside its label), or
// its tag.
const focusedName = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    const label = e.labels?.[0];
    const words = label ? [...label.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE) : [];
    return (
      e.getAttribute('aria-label') ||
      words
        .map((n) => n.textContent)
        .join('')
        .trim() ||
      e.textContent.trim() ||
      e.tagName
    );
  });

describe('keyboard', () => {
  test('alone, it opens a card, steps through the pictures and goes back', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    await pickFiles(page, sampleFiles);
    await waitForCards(page, ['mono.img', 'planar16.img', 'rgb24.img']);
    // From the top of the page, Tab reaches the pickers, the grid's controls and the cards.
    const reached = [];
    for (let i = 0; i < 12 && !reached.at(-1)?.startsWith('mono.img'); i++) {
      await page.keyboard.press('Tab');
      reached.push(await focusedName(page));
    }
    assert.deepEqual(reached.slice(0, 2), ['Open files…', 'Open a folder…']);
    assert.ok(reached.includes('Close all'), JSON.stringify(reached));
    assert.ok(reached.at(-1).startsWith('mono.img'), JSON.stringify(reached));

    await page.keyboard.press('Enter');
    assert.equal((await waitForPicture(page, 'mono.img')).state, 'done');
    assert.equal(await focusedName(page), 'All pictures');
    // Tab runs through every control of the picture to the picture itself.
    const controls = [];
    for (let i = 0; i < 20 && controls.at(-1) !== 'DIV'; i++) {
      await page.keyboard.press('Tab');
      const name = await focusedName(page);
      controls.push(name.startsWith('mono.img:') ? 'DIV' : name);
    }
    const every = [
      'Previous',
      'Next',
      'Zoom out',
      'Zoom',
      'Zoom in',
      'Save as PNG',
      'Copy',
      'Close',
    ];
    for (const wanted of every)
      assert.ok(controls.includes(wanted), `${wanted} in ${JSON.stringify(controls)}`);

    // Right and left step, round the ends; Escape goes back to the grid, to the card shown.
    for (const [key, name] of [
      ['ArrowRight', 'planar16.img'],
      ['ArrowRight', 'rgb24.img'],
      ['ArrowRight', 'mono.img'],
      ['ArrowLeft', 'rgb24.img'],
    ]) {
      await page.keyboard.press(key);
      assert.equal((await waitForPicture(page, name)).state, 'done', `${key} to ${name}`);
    }
    await page.keyboard.press('Escape');
    await page.waitForSelector('body[data-view="grid"]');
    assert.match(await focusedName(page), /^rgb24\.img/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Close shows the next picture, focus on Close, and the pickers when none is left', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    await pickFiles(page, sampleFiles.slice(0, 2));
    await waitForCards(page, ['mono.img', 'planar16.img']);
    await page.click('#gallery .card[data-file="mono.img"] button');
    await waitForPicture(page, 'mono.img');
    await page.focus('#viewer .toolbar > button');
    assert.equal(await focusedName(page), 'Close');
    await page.keyboard.press('Enter');
    assert.equal((await waitForPicture(page, 'planar16.img')).state, 'done');
    assert.equal(await focusedName(page), 'Close');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-view="none"]');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'file-picker');

    await pickFiles(page, sampleFiles);
    await waitForCards(page, ['mono.img', 'planar16.img', 'rgb24.img']);
    await page.focus('#gallery .gallery-bar button');
    await page.keyboard.press('Enter');
    await page.waitForSelector('body[data-view="none"]');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.card').length), 0);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'file-picker');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('addresses', () => {
  test('?url= opens files of this site and others that allow it, and names the picture shown', async () => {
    const one = `${site.origin}/?url=${encodeURIComponent('/samples/mono.img')}`;
    const { page, errors } = await openViewer(site.browser, site.origin, one);
    assert.equal((await waitForPicture(page, 'mono.img')).state, 'done');

    // Another origin (the same server by another name) that allows it.
    const other = site.origin.replace('127.0.0.1', 'localhost');
    const addresses = [`${other}/samples/planar16.img`, '/samples/rgb24.img'];
    await page.goto(
      `${site.origin}/?${addresses.map((a) => `url=${encodeURIComponent(a)}`).join('&')}`,
    );
    await waitForCards(page, ['planar16.img', 'rgb24.img']);
    await page.click('#gallery .card[data-file="rgb24.img"] button');
    assert.equal((await waitForPicture(page, 'rgb24.img')).state, 'done');
    // The address of the picture shown opens it alone.
    const shared = await page.evaluate(() => document.location.href);
    assert.deepEqual(new URL(shared).searchParams.getAll('url'), ['/samples/rgb24.img']);
    await page.goto(shared);
    assert.equal((await waitForPicture(page, 'rgb24.img')).state, 'done');

    await page.goto(`${site.origin}/?url=${encodeURIComponent('/samples/missing.img')}`);
    const missing = await waitForPicture(page, 'missing.img');
    assert.equal(missing.state, 'failed');
    assert.match(missing.message, /could not be fetched: 404/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a pasted file opens', async () => {
    const { page, errors } = await openViewer(site.browser, site.origin);
    await page.evaluate(async (url) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([await (await fetch(url)).blob()], 'pasted.img'));
      const paste = new ClipboardEvent('paste', { clipboardData: transfer, bubbles: true });
      document.dispatchEvent(paste);
    }, `${site.origin}/samples/mono.img`);
    assert.equal((await waitForPicture(page, 'pasted.img')).state, 'done');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
