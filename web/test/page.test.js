// The page in headless Chromium (Debian's, driven by playwright-core), served
// from build-web/web on 127.0.0.1 and opened from file://: files are given
// to it as a user gives them, its fields filled, #convert clicked, and what
// it downloads compared byte for byte with the native var8x's output for the
// same arguments. No request may leave 127.0.0.1.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const support = require('./support.js');

// Installed by the web build into its own tree (web-build/test-deps), which
// ctest names in NODE_PATH.
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (error) {
  throw new Error('playwright-core is missing: build the web preset, which ' +
                  'installs it, and run the tests through ctest ' +
                  `(cmake --workflow --preset web): ${error.message}`);
}

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
  '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
};

// A static server of the page's folder on 127.0.0.1, at a free port.
function serve(dir) {
  const served = [];
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://127.0.0.1');
    const name = url.pathname === '/' ? 'index.html'
                                      : decodeURIComponent(url.pathname.slice(1));
    served.push(url.pathname);
    const file = path.join(dir, name);
    if (name.includes('/') || name.includes('\\') || !fs.existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, served }));
  });
}

// The module under node, for what the page's fields start at and for the
// table's limits.
let var8x;
let server;
let served;
let origin;
let profile;
let context;
const requests = [];
const leaving = [];
const problems = [];

test.before(async () => {
  var8x = await support.loadModule();
  assert.ok(fs.existsSync(support.CHROMIUM),
            `no Chromium at ${support.CHROMIUM} (apt-get install chromium)`);
  assert.ok(fs.existsSync(path.join(support.PAGE_DIR, 'index.html')),
            `no page at ${support.PAGE_DIR}: build the web preset first`);
  ({ server, served } = await serve(support.PAGE_DIR));
  origin = `http://127.0.0.1:${server.address().port}`;
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'var8x-chromium-'));
  context = await chromium.launchPersistentContext(profile, {
    executablePath: support.CHROMIUM,
    args: CHROMIUM_ARGS,
    acceptDownloads: true,
    viewport: { width: 1280, height: 900 },
  });
  // Every request is seen, and any that would leave 127.0.0.1 (or, for the
  // page opened from disk, the page's folder) is stopped.
  const folder = new URL(`file://${support.PAGE_DIR}/`).href;
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`) || url.startsWith(folder)) {
      return route.continue();
    }
    leaving.push(url);
    return route.abort();
  });
  context.on('request', (request) => requests.push(request.url()));
});

test.after(async () => {
  if (context) await context.close();
  if (server) server.close();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
});

// A fresh page at `url`, once its module has started.
async function open(url = `${origin}/`) {
  const page = await context.newPage();
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push(`${url}: console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`${url}: ${error.message}`));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// Gives the page a file through its file input, as a user choosing one, and
// waits until the page has read it.
async function give(page, name, bytes) {
  await page.evaluate(() => { document.getElementById('chosen').textContent = ''; });
  await page.setInputFiles('#file', {
    name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes),
  });
  await page.waitForFunction(
      () => document.getElementById('chosen').textContent !== '');
}

// The page's fields as the options it hands the module (page.js, convert()).
function optionsOfFields(fields) {
  const typed = (value) => (value === '' ? null : value);
  if (fields.direction === 'from') {
    return { name: typed(fields.name), mode: 'from' };
  }
  return {
    name: typed(fields.name), type: fields.type, mem: fields.mem,
    version: typed(fields.version), comment: typed(fields.comment),
    mode: 'to',
  };
}

// The fields that make the page send `options`, or what it sends in their
// place for an option left out: the default, which gives the same.
function fieldsFor(options) {
  const given = (option) => options[option] ?? var8x.defaultValue(option);
  return {
    direction: given('mode'),
    name: options.name ?? '',
    type: given('type'),
    mem: given('mem'),
    version: given('version'),
    comment: given('comment'),
  };
}

// Whether the page's fields can say what a row's texts say: its selects
// offer only the keywords, an empty name field is no name, and a file name
// longer than any file system takes is not a download.
function pageCanSay(row) {
  const offered = (option) => row.options[option] === null ||
      var8x.keywords(option).some((k) => k.word === row.options[option]);
  return ['type', 'mem', 'mode'].every(offered) && row.options.name !== '' &&
      !row.outputPath;
}

async function fill(page, fields) {
  await page.selectOption('#direction', fields.direction);
  await page.fill('#name', fields.name);
  if (fields.direction === 'to') {
    await page.selectOption('#type', fields.type);
    await page.selectOption('#mem', fields.mem);
    await page.fill('#version', fields.version);
    await page.fill('#comment', fields.comment);
  }
}

// What the page shows and downloads: { status, fileName, output }.
async function result(page) {
  const status = await page.textContent('#status');
  if (await page.isHidden('#download')) return { status, fileName: null };
  const link = await page.getAttribute('#download', 'download');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#download'),
  ]);
  const saved = await download.path();
  const output = fs.readFileSync(saved);
  assert.equal(download.suggestedFilename(), link, 'the link names the file');
  await download.delete();
  return { status, fileName: link, output };
}

// Fills the fields, converts and checks against the native var8x.
async function convertAndCompare(page, fileName, input, fields) {
  await give(page, fileName, input);
  await fill(page, fields);
  await page.click('#convert');
  const shown = await result(page);
  const native = support.assertSameAsNative(shown, optionsOfFields(fields),
                                            input);
  return { shown, native };
}

async function infoFields(page) {
  return page.$$eval('#info [data-field]', (elements) => Object.fromEntries(
      elements.map((e) => [e.getAttribute('data-field'), e.textContent])));
}

test('the fields start at the command line\'s defaults', async () => {
  const page = await open();
  const input = support.counting(100);
  await give(page, 'HELLO.bin', input);
  assert.equal(await page.inputValue('#direction'), 'to');
  assert.equal(await page.inputValue('#name'), 'HELLO');
  await page.click('#convert');
  const shown = await result(page);
  // Exactly `var8x HELLO`: no option given at all.
  const native = support.runNative(['HELLO'], input);
  assert.equal(shown.status, native.line);
  assert.equal(shown.fileName, 'HELLO.8xp');
  assert.ok(shown.output.equals(native.output));
  await page.close();
});

test('the hints give the sizes and the version rule as the module does',
     async () => {
       const page = await open();
       const hint = async (id) => (await page.textContent(id))
           .replace(/\s+/g, ' ');
       assert.match(await hint('#name-hint'),
                    new RegExp(`at most ${var8x.nameSize()} bytes of it`));
       assert.match(await hint('#comment-hint'),
                    new RegExp(`At most ${var8x.commentSize()} bytes`));
       assert.match(await hint('#version-hint'), new RegExp(
           `stored \\(300 is ${var8x.versionByte('300')}, -1 is ` +
           `${var8x.versionByte('-1')}\\)\\.`));
       await page.close();
     });

test('each row of the conformance table that the page can say, as the ' +
     'native var8x', async (t) => {
  const page = await open();
  for (const row of support.conformanceRows(var8x).filter(pageCanSay)) {
    await t.test(row.what, async () => {
      const file = row.options.mode === 'from' ? 'INPUT.8xp' : 'INPUT.bin';
      const { shown } = await convertAndCompare(page, file, row.input,
                                                fieldsFor(row.options));
      assert.equal(shown.status, row.status);
    });
  }
  await page.close();
});

test('the status lines shown are the command line\'s', async () => {
  const page = await open();
  const cases = [
    [{ name: 'A', mode: 'to' }, support.counting(5), 'Conversion succeeded.'],
    [{ name: null, mode: 'to' }, support.counting(5), 'Bad parameters.'],
    [{ name: 'A', mode: 'to' }, support.counting(var8x.readLimit()),
     "Can't read input file."],
    [{ name: 'A', mode: 'from' }, support.counting(5), 'Conversion failed.'],
  ];
  for (const [options, input, status] of cases) {
    const { shown } = await convertAndCompare(page, 'A.bin', input,
                                              fieldsFor(options));
    assert.equal(shown.status, status);
    assert.equal(await page.getAttribute('#status', 'class'),
                 status === 'Conversion succeeded.' ? 'ok' : 'failed');
  }
  await page.close();
});

test('a variable file is extracted at once, its fields shown', async () => {
  const page = await open();
  const file = support.nativeFile(
      { name: 'MY_VAR', type: 'appv', mem: 'arc', version: '-1',
        comment: 'Saved game ' }, support.counting(1234));
  await give(page, 'SAVE.8xv', file);
  assert.equal(await page.inputValue('#direction'), 'from');
  assert.equal(await page.inputValue('#name'), 'SAVE');
  assert.equal(await page.isDisabled('#type'), true);
  const shown = await result(page);
  support.assertSameAsNative(shown, { name: 'SAVE', mode: 'from' }, file);
  assert.equal(shown.fileName, 'SAVE.bin');
  assert.deepEqual(await infoFields(page), {
    name: 'MY_VAR', type: 'appv (21)', version: '255', archived: 'yes',
    comment: 'Saved game', payload_length: '1234',
  });
  // An edited field makes the result stale until the next conversion.
  await page.fill('#name', 'OTHER');
  assert.equal(await page.isHidden('#download'), true);
  assert.equal(await page.isHidden('#info'), true);
  await page.click('#convert');
  assert.equal((await result(page)).fileName, 'OTHER.bin');
  await page.close();
});

test('the switch forces the other direction', async () => {
  const page = await open();
  // A raw file extracted: not a variable file.
  await convertAndCompare(page, 'RAW.bin', support.counting(50),
                          fieldsFor({ name: 'RAW', mode: 'from' }));
  assert.equal(await page.textContent('#status'), 'Conversion failed.');
  // A variable file wrapped again, as a payload.
  const file = support.nativeFile({ name: 'A' }, support.counting(20));
  await give(page, 'A.8xp', file);
  assert.equal(await page.inputValue('#direction'), 'from');
  await fill(page, fieldsFor({ name: 'A', mode: 'to', type: 'prgm' }));
  await page.click('#convert');
  const shown = await result(page);
  support.assertSameAsNative(shown, optionsOfFields(
      fieldsFor({ name: 'A', mode: 'to', type: 'prgm' })), file);
  // A file's own bytes are what the largest payload leaves of the buffer.
  assert.equal(shown.output.length,
               file.length + var8x.bufferCapacity() - var8x.maxPayload());
  await page.close();
});

test('every real file, extracted as the native var8x does', async (t) => {
  const page = await open();
  await support.walkCorpus(t, async (entry, input) => {
    await give(page, entry.file, input);
    const direction = await page.inputValue('#direction');
    assert.equal(direction, entry.signature_ok === 'yes' ? 'from' : 'to',
                 entry.file);
    if (direction !== 'from') return false;
    const base = entry.file.replace(/\.[^.]*$/, '');
    const shown = await result(page);
    const options = { name: base, mode: 'from' };
    const native = support.assertSameAsNative(shown, options, input);
    if (native.status !== 0) {
      assert.equal(await page.isHidden('#info'), true, entry.file);
      return false;
    }
    const fields = await infoFields(page);
    const expected = support.manifestFields(entry, native.output);
    assert.ok(fields.type === expected.type ||
              fields.type.endsWith(` (${expected.type})`),
              `${entry.file}: type ${fields.type}`);
    assert.equal(fields.version, expected.version, entry.file);
    assert.equal(fields.archived, expected.archived === '1' ? 'yes' : 'no',
                 entry.file);
    assert.equal(fields.payload_length, expected.payload_length, entry.file);
    assert.equal(fields.name, expected.name, entry.file);
    // The comment as the module shows it, whose bytes the module tests hold
    // against the file's.
    assert.equal(fields.comment, var8x.convert(options, input).fields.comment,
                 entry.file);
    return true;
  });
  await page.close();
});

test('a dropped file is taken as a chosen one', async () => {
  const page = await open();
  const file = support.nativeFile({ name: 'DROP', type: 'prgm' },
                                  support.counting(40));
  await page.evaluate((bytes) => {
    const data = new DataTransfer();
    data.items.add(new File([new Uint8Array(bytes)], 'DROP.8xp'));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', {
      dataTransfer: data, bubbles: true, cancelable: true,
    }));
  }, Array.from(file));
  await page.waitForFunction(
      () => document.getElementById('status').textContent !== '');
  const shown = await result(page);
  support.assertSameAsNative(shown, { name: 'DROP', mode: 'from' }, file);
  await page.close();
});

test('the page opened from file:// works the same', async () => {
  const page = await open(`file://${path.join(support.PAGE_DIR, 'index.html')}`);
  await convertAndCompare(page, 'GAME.bin', support.counting(3000),
                          fieldsFor({ name: 'GAME', mode: 'to', type: 'appv',
                                      comment: 'from disk' }));
  const file = support.nativeFile({ name: 'GAME' }, support.counting(99));
  await give(page, 'GAME.8xp', file);
  support.assertSameAsNative(await result(page),
                             { name: 'GAME', mode: 'from' }, file);
  await page.close();
});

test('every field has a label, and the keyboard reaches everything',
     async () => {
       const page = await open();
       const unlabelled = await page.$$eval(
           'input, select, textarea, button', (elements) => elements
               .filter((e) => {
                 const labels = e.labels ? Array.from(e.labels) : [];
                 const named = labels.some((l) => l.textContent.trim()) ||
                     (e.getAttribute('aria-label') || '').trim() ||
                     (e.tagName === 'BUTTON' && e.textContent.trim());
                 return !named;
               })
               .map((e) => e.id || e.outerHTML));
       assert.deepEqual(unlabelled, []);
       assert.equal(await page.getAttribute('html', 'lang'), 'en');
       assert.equal(await page.getAttribute('#status', 'role'), 'status');

       // The drop area is the first stop, and Enter or Space opens the file
       // chooser (each on a page of its own: a page opens one at a time).
       for (const key of ['Space', 'Enter']) {
         const keyed = key === 'Enter' ? page : await open();
         // Listening before any key is pressed: playwright takes over the
         // page's file chooser only once it has been asked to.
         const chooser = keyed.waitForEvent('filechooser');
         await keyed.keyboard.press('Tab');
         assert.equal(await keyed.evaluate(() => document.activeElement.id),
                      'drop');
         await keyed.keyboard.press(key);
         await (await chooser).setFiles({ name: 'KEYS.bin',
                                          mimeType: 'text/plain',
                                  buffer: Buffer.from('keys') });
         await keyed.waitForFunction(
             () => document.getElementById('chosen').textContent !== '' &&
                   document.getElementById('chosen').textContent !==
                   'No file chosen.');
         assert.equal(await keyed.inputValue('#name'), 'KEYS', key);
         if (keyed !== page) await keyed.close();
       }
       // Then every field in order, the button, and the download.
       const order = [];
       for (let i = 0; i < 8; ++i) {
         await page.keyboard.press('Tab');
         order.push(await page.evaluate(() => document.activeElement.id));
       }
       assert.deepEqual(order, ['direction', 'name', 'type', 'mem', 'version',
                                'comment', 'convert', '']);
       await page.focus('#convert');
       await page.keyboard.press('Enter');
       assert.equal(await page.textContent('#status'), 'Conversion succeeded.');
       await page.keyboard.press('Tab');
       assert.equal(await page.evaluate(() => document.activeElement.id),
                    'download');
       await page.close();
     });

test('it fits a phone\'s width; screenshots at both widths', async () => {
  fs.mkdirSync(support.SCREENSHOT_DIR, { recursive: true });
  const file = support.nativeFile(
      { name: 'GUESS', type: 'prgm', version: '2',
        comment: 'Guess the number' }, support.counting(1681, 3));
  for (const [name, viewport] of [
    ['desktop', { width: 1280, height: 1000 }],
    ['phone', { width: 360, height: 800 }],
  ]) {
    const page = await open();
    await page.setViewportSize(viewport);
    await give(page, 'GUESS.8xp', file);
    await page.waitForSelector('#download:not([hidden])');
    const overflow = await page.evaluate(() => {
      const width = document.documentElement.clientWidth;
      const wide = Array.from(document.querySelectorAll('body *'))
          .filter((e) => e.getBoundingClientRect().right > width + 0.5 &&
                         !e.classList.contains('visually-hidden') &&
                         e.id !== 'file')
          .map((e) => e.id || e.tagName);
      return { scroll: document.documentElement.scrollWidth, width, wide };
    });
    assert.ok(overflow.scroll <= overflow.width, JSON.stringify(overflow));
    assert.deepEqual(overflow.wide, [], name);
    await page.screenshot({
      path: path.join(support.SCREENSHOT_DIR, `page-${name}.png`),
      fullPage: true,
    });
    await page.close();
  }
});

test('the page\'s own policy refuses every connection, from http and file',
     async () => {
       for (const url of [`${origin}/`,
                          `file://${path.join(support.PAGE_DIR, 'index.html')}`]) {
         const page = await open(url);
         const before = problems.length;
         // Even to the server the page came from: the policy allows data:
         // only (where the module is), so nothing can be sent anywhere.
         const outcome = await page.evaluate((probe) => fetch(probe).then(
             () => 'sent', () => 'refused'), `${origin}/probe`);
         assert.equal(outcome, 'refused', url);
         assert.ok(problems.slice(before).some((p) => /Content Security Policy/.test(p)),
                   problems.slice(before).join('\n'));
         problems.splice(before);
         await page.close();
       }
       assert.equal(served.includes('/probe'), false);
     });

test('no request left 127.0.0.1, and the page reported no error', () => {
  assert.deepEqual(leaving, []);
  const outside = requests.filter((url) => !url.startsWith(`${origin}/`) &&
      !/^(file|data|blob):/.test(url));
  assert.deepEqual(outside, []);
  // The page fetches its own three files and nothing else (no favicon).
  const paths = new Set(served);
  assert.deepEqual([...paths].sort(),
                   ['/', '/page.css', '/page.js', '/var8x.js']);
  assert.deepEqual(problems, []);
});
