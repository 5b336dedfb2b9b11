// gemimg.wasm asks nothing of the page (no imports) and offers nothing but the entry layer's
// routines (those web/wasm/entry.h declares), the reactor's start routine and its memory.
//
//   GEMIMG_WEB_SITE_DIR=build/web-wasm32/site node tests/browser/wasm_interface_test.mjs
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { siteDir } from './support/environment.mjs';

const sourceDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const wasm = new WebAssembly.Module(fs.readFileSync(path.join(siteDir(), 'gemimg.wasm')));

test('imports nothing', () => {
  assert.deepEqual(WebAssembly.Module.imports(wasm), []);
});

test('exports the entry layer and its memory only', () => {
  const header = fs.readFileSync(path.join(sourceDir, 'web/wasm/entry.h'), 'utf8');
  const declared = [...header.matchAll(/^GEMIMG_WEB_EXPORT\((\w+)\)\s/gm)].map((m) => m[1]);
  assert.ok(declared.length > 0, 'entry.h declares its routines with GEMIMG_WEB_EXPORT');
  const exported = WebAssembly.Module.exports(wasm)
    .map(({ name, kind }) => `${kind} ${name}`)
    .sort();
  const expected = [
    'memory memory',
    'function _initialize',
    ...declared.map((name) => `function ${name}`),
  ].sort();
  assert.deepEqual(exported, expected);
});
