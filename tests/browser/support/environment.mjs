// What the browser tests need, found or reported: the built page, the gemimg command, Chromium
// and puppeteer-core. Without one of them the tests skip, saying so; under continuous
// integration (CI set) they fail instead, so a missing piece never passes unnoticed.
import fs from 'node:fs';
import path from 'node:path';

export function findProgram(names) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of names) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

export function skipOrFail(reason) {
  if (process.env.CI) {
    console.error(`FAILED: ${reason} (required under CI)`);
    process.exit(1);
  }
  console.log(`SKIPPED: ${reason}`);
  process.exit(0);
}

// The page's folder, with gemimg.wasm in it.
export function siteDir() {
  const site = process.env.GEMIMG_WEB_SITE_DIR;
  if (!site) skipOrFail(process.env.GEMIMG_WEB_MISSING || 'the page was not built');
  if (!fs.existsSync(path.join(site, 'gemimg.wasm'))) skipOrFail(`${site}/gemimg.wasm is missing`);
  return site;
}

export function chromiumPath() {
  const chosen = process.env.CHROMIUM_PATH;
  if (chosen) {
    if (!fs.existsSync(chosen)) skipOrFail(`CHROMIUM_PATH names ${chosen}, which does not exist`);
    return chosen;
  }
  const found = findProgram(['chromium', 'chromium-browser']);
  if (!found) skipOrFail('Chromium is not installed (apt-get install chromium)');
  return found;
}

export async function loadPuppeteer() {
  try {
    return (await import('puppeteer-core')).default;
  } catch {
    skipOrFail('puppeteer-core is not installed (npm ci in tests/browser)');
  }
  return null;
}
