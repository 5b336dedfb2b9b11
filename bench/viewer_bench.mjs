// The browser page's speed in headless Chromium: how soon a large picture's first rows are
// drawn, how long it takes whole, and the longest the page's thread is kept busy meanwhile;
// whether a small file opened with a large one is shown first; and the longest task while a grid
// of many files is scrolled. Each figure is the median of a few runs, with the worst beside it.
//
//   node bench/viewer_bench.mjs            (after the ordinary build and npm ci in tests/browser)
//
// GEMIMG_WEB_SITE_DIR names another build's page; CHROMIUM_PATH another Chromium. Needs netpbm.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromiumPath, findProgram, loadPuppeteer } from '../tests/browser/support/environment.mjs';
import { gemFile } from '../tests/browser/support/gem_files.mjs';
import { startServer } from '../tests/browser/support/static_server.mjs';
import {
  launchBrowser,
  openViewer,
  pickFiles,
  pickFolder,
  waitForPicture,
} from '../tests/browser/support/viewer_page.mjs';

const RUNS = Number(process.env.BENCH_RUNS ?? 5);
const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const site = process.env.GEMIMG_WEB_SITE_DIR ?? path.join(sourceDir, 'build/web-wasm32/site');
if (!fs.existsSync(path.join(site, 'gemimg.wasm'))) {
  console.error(`${site}/gemimg.wasm is missing: build first, or set GEMIMG_WEB_SITE_DIR`);
  process.exit(2);
}
for (const program of ['pbmtext', 'pnmtile', 'pbmtogem']) {
  if (!findProgram([program])) {
    console.error(`${program} is missing (apt-get install netpbm)`);
    process.exit(2);
  }
}
const puppeteer = await loadPuppeteer();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gemimg-viewer-bench-'));

function netpbmText(name, width, height) {
  const file = path.join(scratch, name);
  execFileSync('sh', [
    '-c',
    'pbmtext "The quick brown fox jumps over the lazy dog, 0123456789." | ' +
      `pnmtile ${width} ${height} | pbmtogem > "${file}"`,
  ]);
  return file;
}

// From the moment the page hears of the picked file: when the first rows were drawn, when the
// picture was done, the longest task (Long Tasks API, those of 50 ms and more) and the longest
// gap between two runs of a 4 ms timer while it was drawn.
async function watchDrawing(page) {
  await page.evaluate(() => {
    const watch = { start: 0, firstRows: 0, done: 0, longTasks: [], longestGap: 0 };
    window.watch = watch;
    document.addEventListener('change', () => (watch.start = performance.now()), true);
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries())
        if (watch.start && !watch.done) watch.longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
    let last = 0;
    setInterval(() => {
      const now = performance.now();
      if (watch.start && !watch.done && last)
        watch.longestGap = Math.max(watch.longestGap, now - last);
      last = now;
    }, 4);
    new MutationObserver(() => {
      const view = document.querySelector('#viewer article');
      if (!view || !watch.start) return;
      const now = performance.now();
      if (!watch.firstRows && Number(view.dataset.rows) > 0) watch.firstRows = now - watch.start;
      if (!watch.done && view.dataset.state === 'done') watch.done = now - watch.start;
    }).observe(document.body, { subtree: true, attributeFilter: ['data-rows', 'data-state'] });
  });
}

async function drawing(browser, origin, file) {
  const { page } = await openViewer(browser, origin);
  await watchDrawing(page);
  await pickFiles(page, [file]);
  await waitForPicture(page, path.basename(file), 600_000);
  const watch = await page.evaluate(() => window.watch);
  await page.close();
  return {
    firstRows: watch.firstRows,
    done: watch.done,
    longestTask: Math.max(0, ...watch.longTasks),
    longTasks: watch.longTasks.length,
    longestGap: watch.longestGap,
  };
}

// When the thumbnails of a small and a large file picked together were finished.
async function smallWithLarge(browser, origin, large, small) {
  const { page } = await openViewer(browser, origin);
  await page.evaluate(() => {
    window.finished = {};
    document.addEventListener('change', () => (window.start = performance.now()), true);
    new MutationObserver((changes) => {
      for (const { target } of changes)
        if (target.dataset.thumbnail === 'done')
          window.finished[target.dataset.file] ??= performance.now() - window.start;
    }).observe(document.body, { subtree: true, attributeFilter: ['data-thumbnail'] });
  });
  await pickFiles(page, [large, small]);
  await page.waitForFunction(() => Object.keys(window.finished).length === 2, { timeout: 600_000 });
  const finished = await page.evaluate(() => window.finished);
  await page.close();
  return { small: finished[path.basename(small)], large: finished[path.basename(large)] };
}

// The longest task while a grid of `count` files is scrolled from top to bottom by the wheel.
async function scrolling(browser, origin, folder, count) {
  const { page } = await openViewer(browser, origin);
  await pickFolder(page, folder);
  await page.waitForFunction(
    (n) => document.querySelectorAll('.card:not([data-state="waiting"])').length === n,
    { timeout: 600_000 },
    count,
  );
  await page.waitForFunction(
    () => document.querySelectorAll('.card[data-thumbnail="drawing"]').length === 0,
  );
  await page.evaluate(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
    }).observe({ type: 'longtask' });
  });
  await page.mouse.move(600, 500);
  const started = Date.now();
  while (
    await page.evaluate(() => window.scrollY + window.innerHeight < document.body.scrollHeight - 2)
  ) {
    await page.mouse.wheel({ deltaY: 400 });
    await new Promise((resolve) => setTimeout(resolve, 16));
  }
  await page.waitForFunction(
    () => document.querySelectorAll('.card[data-thumbnail="drawing"]').length === 0,
    { timeout: 600_000 },
  );
  const longTasks = await page.evaluate(() => window.longTasks);
  await page.close();
  return {
    longestTask: Math.max(0, ...longTasks),
    longTasks: longTasks.length,
    seconds: (Date.now() - started) / 1000,
  };
}

// The median and the worst; the Long Tasks API knows tasks of 50 ms or more only, so a longest
// task of 0 is none of them.
function summary(runs, key, digits = 0) {
  const values = runs.map((r) => r[key]).sort((a, b) => a - b);
  if (key === 'longestTask' && values.at(-1) === 0) return 'none';
  const median = values[Math.floor(values.length / 2)];
  return `${median.toFixed(digits)} (worst ${values.at(-1).toFixed(digits)})`;
}

function folderOf(count) {
  const folder = path.join(scratch, `folder-${count}`);
  for (let n = 1; n <= count; n++) {
    const planes = n % 3 === 0 ? 4 : 1;
    const width = 16 + ((n * 37) % 600);
    const height = 16 + ((n * 53) % 400);
    const file = gemFile({
      width,
      height,
      planes,
      value: (x, y) => ((x >> 2) * n + (y >> 2)) % (1 << planes),
    });
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, `p${n}.img`), file);
  }
  return folder;
}

const { server, origin } = await startServer({ '/': site });
const chromium = await launchBrowser(puppeteer, chromiumPath());
try {
  const text = netpbmText('text-1000x30000.img', 1000, 30000);
  const a4 = netpbmText('a4-600dpi.img', 4960, 7016);
  const strip = path.join(scratch, 'strip-8x40000.img');
  fs.writeFileSync(
    strip,
    gemFile({ width: 8, height: 40000, value: (x, y) => (x * 7 + y * 3) % 11 < 4 }),
  );
  const small = path.join(sourceDir, 'samples/mono.img');

  const cpus = os.cpus();
  const version = await chromium.browser.version();
  console.log(`${version}, headless; ${cpus.length} processors (${cpus[0].model})`);
  console.log(`Median of ${RUNS} runs (the worst in brackets), in milliseconds.\n`);
  const row = (...cells) => console.log(`| ${cells.join(' | ')} |`);
  row(
    'picture',
    'first rows',
    'done',
    'longest task of 50 ms or more',
    'tasks of 50 ms or more',
    'longest wait of a 4 ms timer',
  );
  row('---', '---', '---', '---', '---', '---');
  for (const [label, file] of [
    ['1000 × 30000 text', text],
    ['A4 at 600 dpi, 4960 × 7016', a4],
    ['8 × 40000 strip', strip],
  ]) {
    const runs = [];
    for (let i = 0; i < RUNS; i++) runs.push(await drawing(chromium.browser, origin, file));
    const figures = ['firstRows', 'done', 'longestTask', 'longTasks', 'longestGap'];
    row(label, ...figures.map((figure) => summary(runs, figure)));
  }

  const together = [];
  for (let i = 0; i < RUNS; i++)
    together.push(await smallWithLarge(chromium.browser, origin, text, small));
  console.log('\nmono.img picked with the 1000 × 30000 text, thumbnails done:\n');
  row('mono.img', 'the text');
  row('---', '---');
  row(summary(together, 'small'), summary(together, 'large'));

  console.log('\nScrolling a grid from top to bottom:\n');
  row('grid', 'longest task of 50 ms or more', 'tasks of 50 ms or more', 'scrolled in, s');
  row('---', '---', '---', '---');
  for (const count of [200, 2000]) {
    const folder = folderOf(count);
    const runs = [];
    for (let i = 0; i < Math.min(RUNS, 3); i++)
      runs.push(await scrolling(chromium.browser, origin, folder, count));
    const figures = ['longestTask', 'longTasks'].map((figure) => summary(runs, figure));
    row(`${count} files`, ...figures, summary(runs, 'seconds', 1));
  }
} finally {
  await chromium.close();
  server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
