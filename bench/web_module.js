// The page's WebAssembly module in headless Chromium, timed: how long the
// page takes to be ready (its performance mark "wrap8x ready"), on a first
// visit with an empty cache and on a second one, and how long the first and
// the tenth conversion of a 65,460-byte payload take (its measures "wrap8x
// convert": a file given, then nine edits of its name), at 1x and 4x CPU
// throttling. Not a test: it prints the medians of its runs and exits 1 when
// one misses its goal at 1x (ready in 300 ms cold, a first conversion in
// 20 ms). Run by the web build's target wrap8x_module_bench, which sets
// NODE_PATH, WRAP8X_PAGE_DIR and WRAP8X_CHROMIUM:
//   cmake --build --preset web --target wrap8x_module_bench
// WRAP8X_BENCH_RUNS sets the runs of each rate (default 7).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve } = require('../web/test/serve.js');

const PAGE_DIR = process.env.WRAP8X_PAGE_DIR;
const CHROMIUM = process.env.WRAP8X_CHROMIUM || '/usr/bin/chromium';
const RUNS = Number(process.env.WRAP8X_BENCH_RUNS || 7);
const RATES = [1, 4];
const PAYLOAD = 65460;
const CONVERSIONS = 10;
const GOALS = { cold: 300, first: 20 };

// The figures of one visit: ready, and the conversions after it.
async function visit(context, url, rate, convert) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate });
  await page.goto(url);
  await page.waitForFunction(
      () => performance.getEntriesByName('wrap8x ready').length > 0);
  const ready = await page.evaluate(
      () => performance.getEntriesByName('wrap8x ready')[0].startTime);
  let conversions = [];
  if (convert) {
    const bytes = Buffer.alloc(PAYLOAD);
    for (let i = 0; i < PAYLOAD; ++i) bytes[i] = (i * 7 + 3) & 0xff;
    const count = () => performance.getEntriesByName('wrap8x convert').length;
    const before = await page.evaluate(count);
    await page.setInputFiles('#file', {
      name: 'BIG.bin', mimeType: 'application/octet-stream', buffer: bytes,
    });
    await page.waitForFunction((n) => performance.getEntriesByName(
        'wrap8x convert').length > n, before);
    for (let i = 1; i < CONVERSIONS; ++i) {
      await page.fill('#name', `BIG${i}`);
      await page.waitForFunction((n) => performance.getEntriesByName(
          'wrap8x convert').length > n, before + i);
    }
    conversions = await page.evaluate(() => performance
        .getEntriesByName('wrap8x convert').map((entry) => entry.duration));
    conversions = conversions.slice(conversions.length - CONVERSIONS);
  }
  const { product } = await cdp.send('Browser.getVersion');
  await page.close();
  return { ready, conversions, product };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const ms = (values) => `${median(values).toFixed(1)} ms ` +
    `(${Math.min(...values).toFixed(1)}-${Math.max(...values).toFixed(1)})`;

async function main() {
  if (!PAGE_DIR || !fs.existsSync(path.join(PAGE_DIR, 'index.html'))) {
    throw new Error('no page in WRAP8X_PAGE_DIR: build the web preset first');
  }
  const { server, origin } = await serve(PAGE_DIR);
  const rows = [];
  let product = '';
  try {
    for (const rate of RATES) {
      const figures = { cold: [], warm: [], first: [], tenth: [] };
      for (let run = 0; run < RUNS; ++run) {
        // A profile of its own: nothing cached, nothing compiled before.
        const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'wrap8x-bench-'));
        const context = await chromium.launchPersistentContext(profile, {
          executablePath: CHROMIUM,
          args: ['--headless', '--no-sandbox', '--disable-gpu',
                 '--no-first-run', '--disable-background-networking'],
          // The page itself, each visit, not its service worker's copy.
          serviceWorkers: 'block',
          viewport: { width: 1280, height: 800 },
        });
        try {
          const cold = await visit(context, `${origin}/`, rate, true);
          const warm = await visit(context, `${origin}/`, rate, false);
          product = warm.product;
          figures.cold.push(cold.ready);
          figures.warm.push(warm.ready);
          figures.first.push(cold.conversions[0]);
          figures.tenth.push(cold.conversions[CONVERSIONS - 1]);
        } finally {
          await context.close();
          fs.rmSync(profile, { recursive: true, force: true });
        }
      }
      rows.push({ rate, figures });
    }
  } finally {
    server.close();
  }
  console.log(`wrap8x page module: medians of ${RUNS} runs (min-max), ` +
              `${product}, ${os.cpus().length} CPUs, ` +
              `load average ${os.loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  const columns = ['ready, cold', 'ready, warm',
                   `conversion 1 of ${PAYLOAD} bytes`, `conversion ${CONVERSIONS}`];
  console.log(`CPU  ${columns.map((c) => c.padEnd(30)).join('')}`);
  let missed = false;
  for (const { rate, figures } of rows) {
    const cells = [figures.cold, figures.warm, figures.first, figures.tenth];
    console.log(`${`${rate}x`.padEnd(5)}${cells.map((c) => ms(c).padEnd(30))
        .join('')}`);
    if (rate === 1) {
      missed = median(figures.cold) > GOALS.cold ||
          median(figures.first) > GOALS.first;
    }
  }
  console.log(`Goals at 1x: ready cold in ${GOALS.cold} ms, the first ` +
              `conversion in ${GOALS.first} ms${missed ? ': MISSED' : ': met'}.`);
  process.exitCode = missed ? 1 : 0;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 2;
});
