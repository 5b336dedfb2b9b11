// What every test of the page shares: the built page and the test's files served on the
// loopback address, one Chromium, a scratch folder, and gemimg's PNG of a file to hold the page
// to. Skips (or fails under CI) where something is missing.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { fileURLToPath } from 'node:url';

import { byPath } from '../../../web/js/file_sources.js';
import { chromiumPath, loadPuppeteer, siteDir, skipOrFail } from './environment.mjs';
import { startServer } from './static_server.mjs';
import { launchBrowser } from './viewer_page.mjs';

export const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const samplesDir = process.env.GEMIMG_SAMPLES_DIR ?? path.join(sourceDir, 'samples');
export const wildDir = process.env.GEMIMG_WILD_DIR ?? path.join(sourceDir, '../shared/wild');

// The .img files of `dir`, in the order the page gives the pictures of a folder: handed to
// the page in this order, they are shown in it whether the page keeps or sorts them.
export function imagesIn(dir) {
  return fs.existsSync(dir)
    ? fs
        .readdirSync(dir)
        .filter((name) => name.toLowerCase().endsWith('.img'))
        .sort((a, b) => byPath({ path: a }, { path: b }))
    : [];
}

// Sets up the site for the test file that calls it, before its tests, and takes it down after.
export async function testSite() {
  const gemimg = process.env.GEMIMG;
  if (!gemimg || !fs.existsSync(gemimg))
    skipOrFail('GEMIMG does not name the built gemimg command');
  const site = siteDir();
  const executablePath = chromiumPath();
  const puppeteer = await loadPuppeteer();
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gemimg-browser-'));
  const shared = { site, scratch, gemimg };

  before(async () => {
    const { server, origin } = await startServer({
      '/scratch/': scratch,
      '/samples/': samplesDir,
      '/wild/': wildDir,
      '/': site,
    });
    shared.server = server;
    shared.origin = origin;
    shared.chromium = await launchBrowser(puppeteer, executablePath);
    shared.browser = shared.chromium.browser;
  });

  after(async () => {
    await shared.chromium?.close();
    shared.server?.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  });

  // `gemimg convert FILE scratch/ref/KEY.png`: { path, warnings }.
  shared.reference = (file, key, extra = []) => {
    const out = path.join(scratch, 'ref', `${key}.png`);
    fs.mkdirSync(path.dirname(out), { recursive: true });
    const run = spawnSync(gemimg, ['convert', file, out, ...extra], { encoding: 'utf8' });
    assert.equal(run.status, 0, `gemimg convert ${file}: ${run.stderr}`);
    return { path: out, warnings: run.stderr };
  };

  // A file written into the scratch folder; returns its path.
  shared.scratchFile = (name, bytes) => {
    const file = path.join(scratch, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, bytes);
    return file;
  };
  return shared;
}
