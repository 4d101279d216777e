// The package bundled once with esbuild, as a web site that makes files in
// the browser would bundle it, and run in Debian's headless Chromium
// (driven by playwright-core, which downloads no browser) from a server on
// 127.0.0.1: every case of the table that a page can give it (cases/), held
// to what the case must give. The WebAssembly comes as a file of its own,
// fetched from beside the bundle.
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
// arrays), each with what it must give.
function browserCases() {
  return support.cases.cases.filter(
      (c) => c.package && !c.package.refused && !support.cases.hasBytes(c.package.options))
      .map((c) => ({
        what: c.what, call: c.package.call, input: Array.from(c.input),
        options: c.package.options,
        expected: c.result.status === support.SUCCEEDED
          ? { bytes: Array.from(c.output) }
          : { status: c.result.status, reason: c.result.reason },
      }));
}

test('the bundle gives in Chromium what each case must give', async () => {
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
    assert.ok(cases.length > 0);
    cases.forEach((c, i) => assert.deepEqual(answers[i], c.expected, c.what));
  } finally {
    await browser.close();
    server.close();
  }
});
