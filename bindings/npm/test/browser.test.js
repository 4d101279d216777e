// The package bundled once with esbuild, as a web site that makes files in
// the browser would bundle it, and run in Debian's headless Chromium
// (driven by playwright-core, which downloads no browser) from a server on
// 127.0.0.1: every case of the table that a page can give it, against the
// native wrap8x. The WebAssembly comes as a file of its own, fetched from
// beside the bundle.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import * as support from './support.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.join(here, 'site');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function serve(dir, served) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname.slice(1) || 'index.html';
    served.push(name);
    const file = path.join(dir, name);
    if (name.includes('/') || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] ?? 'text/plain' });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The table's cases as a page gives them (texts as strings, the bytes as
// arrays), each with what the native wrap8x made of it.
function browserCases() {
  const cases = [];
  for (const c of support.CASES.wrap) {
    if (c.refused || support.hasByteTexts(c.wrap)) continue;
    const input = support.make(c.payload);
    const status = c.status ?? support.SUCCEEDED;
    cases.push({ what: c.what, call: 'wrap', input: Array.from(new Uint8Array(input)),
                 options: c.wrap, status, reason: c.reason,
                 written: support.expectNative(c.command, input, status) });
  }
  for (const c of support.CASES.extract) {
    if (c.refused) continue;
    const input = support.make(c.data);
    const status = c.status ?? support.SUCCEEDED;
    cases.push({ what: c.what, call: 'extract', input: Array.from(new Uint8Array(input)),
                 status, reason: c.reason,
                 written: support.expectNative(['X', '-mode', 'from'], input, status) });
  }
  return cases;
}

test('the bundle gives in Chromium what the native wrap8x gives', async () => {
  fs.rmSync(site, { recursive: true, force: true });
  await support.tools('esbuild').build({
    entryPoints: [path.join(here, 'browser_entry.js')], bundle: true, format: 'esm',
    platform: 'browser', outfile: path.join(site, 'bundle.js'), logLevel: 'warning',
  });
  fs.copyFileSync(path.join(here, 'node_modules', 'wrap8x', 'wrap8x.wasm'),
                  path.join(site, 'wrap8x.wasm'));
  fs.writeFileSync(path.join(site, 'index.html'),
                   '<!doctype html><title>wrap8x</title><script type="module" src="bundle.js"></script>\n');
  const cases = browserCases();
  const served = [];
  const server = await serve(site, served);
  const { chromium } = support.tools('playwright-core');
  const browser = await chromium.launch({
    executablePath: support.CHROMIUM,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
           '--disable-background-networking', '--disable-component-update'],
  });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(String(error)));
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => typeof window.run === 'function');
    const answers = await page.evaluate(
        (given) => window.run(given), cases.map(({ call, input, options }) => ({ call, input, options })));
    assert.deepEqual(errors, []);
    assert.ok(served.includes('wrap8x.wasm'), `served: ${served}`);
    cases.forEach((c, i) => {
      const expected = c.status === support.SUCCEEDED ? { bytes: Array.from(c.written) }
                                                      : { status: c.status, reason: c.reason };
      assert.deepEqual(answers[i], expected, c.what);
    });
  } finally {
    await browser.close();
    server.close();
  }
});
