// The page in headless Chromium (Debian's, driven by playwright-core), served
// from build-web/web on 127.0.0.1 and opened from file://: files are given
// to it as a user gives them (chosen, or dropped on the page), its fields
// filled, #convert clicked, and what it downloads compared byte for byte
// with the native wrap8x's output for the same arguments. A table of the
// page's states is checked for what is in view at a desktop's and a phone's
// size, what is announced, what axe-core says and the bytes. No request may
// leave 127.0.0.1.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const support = require('./support.js');

// Installed by the web build into its own tree (web-build/npm), which ctest
// names in NODE_PATH.
let chromium;
let unzipSync;
let axeSource;
try {
  ({ chromium } = require('playwright-core'));
  ({ unzipSync } = require('fflate'));
  axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
} catch (error) {
  throw new Error('the test packages are missing: build the web preset, ' +
                  'which installs them, and run the tests through ctest ' +
                  `(cmake --workflow --preset web): ${error.message}`);
}

const CHROMIUM_ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
  '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

const VIEWPORTS = {
  desktop: { width: 1280, height: 800 },
  phone: { width: 390, height: 844 },
};

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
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
      'Content-Type': TYPES[path.extname(file)] || 'text/plain; charset=utf-8',
    });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, served }));
  });
}

// The module under node, for what the page's fields start at, for the
// table's limits, and for what the page must show.
let wrap8x;
let core;  // its describe()
const optionOf = (word) => core.options.find((o) => o.word === word);
let server;
let served;
let origin;
const profiles = [];
let context;
const requests = [];
const leaving = [];
const problems = [];

const fileUrl = () => `file://${path.join(support.PAGE_DIR, 'index.html')}`;
const urlOf = (where) => (where === 'file' ? fileUrl() : `${origin}/`);

// A browser with a profile of its own. Every request is seen, and any that
// would leave 127.0.0.1 (or, for the page opened from disk, the page's
// folder) is stopped.
async function launch(options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'wrap8x-chromium-'));
  profiles.push(profile);
  const launched = await chromium.launchPersistentContext(profile, {
    executablePath: support.CHROMIUM,
    args: CHROMIUM_ARGS,
    acceptDownloads: true,
    viewport: VIEWPORTS.desktop,
    ...options,
  });
  const folder = new URL(`file://${support.PAGE_DIR}/`).href;
  await launched.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(`${origin}/`) || url.startsWith(folder)) {
      return route.continue();
    }
    leaving.push(url);
    return route.abort();
  });
  launched.on('request', (request) => requests.push(request.url()));
  return launched;
}

test.before(async () => {
  wrap8x = await support.loadModule();
  core = wrap8x.describe();
  assert.ok(fs.existsSync(support.CHROMIUM),
            `no Chromium at ${support.CHROMIUM} (apt-get install chromium)`);
  assert.ok(fs.existsSync(path.join(support.PAGE_DIR, 'index.html')),
            `no page at ${support.PAGE_DIR}: build the web preset first`);
  ({ server, served } = await serve(support.PAGE_DIR));
  origin = `http://127.0.0.1:${server.address().port}`;
  // The service worker has a test and a browser of its own: here every
  // page load is the page's own.
  context = await launch({ serviceWorkers: 'block' });
});

test.after(async () => {
  if (context) await context.close();
  if (server) server.close();
  for (const profile of profiles) {
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

// Runs in the page before its scripts: every change of a live region's text
// is logged in window.announced, as a screen reader would be told of it.
function logAnnouncements() {
  window.announced = [];
  new MutationObserver((records) => {
    for (const record of records) {
      const node = record.target.nodeType === 1 ? record.target
                                                : record.target.parentElement;
      const region = node && node.closest('[aria-live]');
      if (region) {
        window.announced.push({ id: region.id, text: region.textContent });
      }
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

// A fresh page at `url` of `browser`, once its module has started. The
// options of an earlier page are forgotten unless `keepOptions`.
async function open(url = `${origin}/`, { viewport = VIEWPORTS.desktop,
  keepOptions = false, browser = context } = {}) {
  const page = await browser.newPage();
  await page.setViewportSize(viewport);
  page.on('console', (message) => {
    // The test's own refusal of the worker, where it has no test.
    if (/^Service Worker registration blocked by Playwright/
        .test(message.text())) {
      return;
    }
    if (message.type() === 'error' || message.type() === 'warning') {
      problems.push(`${url}: console ${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', (error) => problems.push(`${url}: ${error.message}`));
  await page.addInitScript(logAnnouncements);
  if (!keepOptions) {
    await page.addInitScript(() => localStorage.removeItem('wrap8x-options'));
  }
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return page;
}

// Gives the page files through its file input, as a user choosing them, and
// waits until the page has read them. `files` is [[name, bytes], ...].
async function give(page, files) {
  await page.evaluate(() => { document.getElementById('chosen').textContent = ''; });
  await page.setInputFiles('#file', files.map(([name, bytes]) => ({
    name, mimeType: 'application/octet-stream', buffer: Buffer.from(bytes),
  })));
  await page.waitForFunction(
      () => document.getElementById('chosen').textContent !== '');
}

// Drops files on the page's body, as a user dragging them from a folder.
async function dropOn(page, files) {
  await page.evaluate(() => { document.getElementById('chosen').textContent = ''; });
  await page.evaluate((list) => {
    const data = new DataTransfer();
    for (const [name, bytes] of list) {
      data.items.add(new File([new Uint8Array(bytes)], name));
    }
    document.body.dispatchEvent(new DragEvent('drop', {
      dataTransfer: data, bubbles: true, cancelable: true,
    }));
  }, files.map(([name, bytes]) => [name, Array.from(bytes)]));
  await page.waitForFunction(
      () => document.getElementById('chosen').textContent !== '');
}

// The page's fields as the options it hands the module (page.js,
// optionsFor()).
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

async function fieldsOf(page) {
  return page.evaluate(() => Object.fromEntries(
      ['direction', 'name', 'type', 'mem', 'version', 'comment'].map(
          (id) => [id, document.getElementById(id).value])));
}

// The fields that make the page send `options`, or what it sends in their
// place for an option left out: the default, which gives the same.
function fieldsFor(options) {
  const given = (option) => options[option] ?? optionOf(option).default;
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
      optionOf(option).keywords.includes(row.options[option]);
  return ['type', 'mem', 'mode'].every(offered) && row.options.name !== '' &&
      !row.outputPath;
}

// Sets the fields and converts: an extraction runs as the direction and the
// name are set, making a file waits for Convert.
async function fill(page, fields) {
  await page.selectOption('#direction', fields.direction);
  await page.fill('#name', fields.name);
  if (fields.direction === 'to') {
    await page.selectOption('#type', fields.type);
    await page.selectOption('#mem', fields.mem);
    await page.fill('#version', fields.version);
    await page.fill('#comment', fields.comment);
    await page.click('#convert');
  }
}

// Saves a download the page offers through `link` and gives its bytes, and
// checks that it is saved under the link's name.
async function save(page, link) {
  const name = await link.getAttribute('download');
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    link.click(),
  ]);
  const output = fs.readFileSync(await download.path());
  assert.equal(download.suggestedFilename(), name, 'the link names the file');
  await download.delete();
  return { name, output };
}

// What the page shows and downloads: { status, file_name, output }, as the
// module names them.
async function result(page) {
  const status = await page.textContent('#status');
  if (await page.isHidden('#download')) return { status, file_name: null };
  const { name, output } = await save(page, page.locator('#download'));
  return { status, file_name: name, output };
}

// Gives a file, fills the fields, converts and checks against the native
// wrap8x, and checks that the page shows what the module says beyond the
// status line.
async function convertAndCompare(page, fileName, input, fields) {
  await give(page, [[fileName, input]]);
  await fill(page, fields);
  const shown = await result(page);
  const options = optionsOfFields(fields);
  const native = support.assertSameAsNative(shown, options, input);
  const expected = wrap8x.convert(options, input);
  assert.equal(await page.textContent('#detail'), expected.detail);
  assert.equal(await page.textContent('#name-warning'), expected.name_warning);
  return { shown, native };
}

async function infoFields(page) {
  return page.$$eval('#info [data-field]', (elements) => Object.fromEntries(
      elements.map((e) => [e.getAttribute('data-field'), e.textContent])));
}

// The info panel's text for a decoded file's fields (page.js, showFields()).
function infoOf(fields) {
  const bytes = fields.payload_length;
  return {
    name: fields.name.display,
    type: fields.type_word ? `${fields.type_word} (${fields.type})`
                           : String(fields.type),
    version: String(fields.version),
    archived: fields.archived === 1 ? 'yes' : 'no',
    comment: fields.comment.display,
    payload_length: `${bytes.toLocaleString('en-US')} ` +
        (bytes === 1 ? 'byte' : 'bytes'),
  };
}

// Whether each of `selectors` is wholly inside the window, unscrolled from
// where the page left it.
async function notInView(page, selectors) {
  return page.evaluate((list) => list.filter((selector) => {
    const element = document.querySelector(selector);
    if (!element || element.offsetParent === null) return true;
    const box = element.getBoundingClientRect();
    // Scrolled to, an element may lie a fraction of a pixel off.
    return box.top < -1 || box.left < -1 ||
        box.bottom > window.innerHeight + 1 ||
        box.right > window.innerWidth + 1 || box.height === 0;
  }), selectors);
}

// axe-core's violations on the page as it is now, as "rule: nodes".
async function axeViolations(page) {
  // Evaluated by the browser's devtools, which the page's policy does not
  // govern; the page itself may load no script from elsewhere.
  if (!await page.evaluate(() => 'axe' in window)) {
    await page.evaluate(axeSource);
  }
  const violations = await page.evaluate(
      // Reading the style sheets, not fetching them: the page's policy
      // refuses that.
      () => axe.run(document, { resultTypes: ['violations'], preload: false })
          .then((results) => results.violations.map((v) => `${v.id}: ` +
              v.nodes.map((n) => n.target.join(' ')).join(', '))));
  return violations;
}

// The last announcement of the live region #announcer once it has been
// made, and whether it was emptied before it (which makes a screen reader
// tell a repeat).
async function announced(page) {
  await page.waitForFunction(
      () => document.getElementById('announcer').textContent !== '');
  return page.evaluate(() => {
    const log = window.announced.filter((a) => a.id === 'announcer');
    return { text: log[log.length - 1].text,
             emptiedFirst: log.length >= 2 && log[log.length - 2].text === '' };
  });
}

const GUESS = () => support.nativeFile(
    { name: 'GUESSNUM', type: 'prgm', mem: 'arc', version: '1',
      comment: 'Guess the number' }, support.counting(1681, 3));

// A variable file with its checksum one off.
function brokenFile() {
  const file = support.nativeFile({ name: 'E' }, support.counting(5));
  file[file.length - 2] ^= 1;
  return file;
}

// The states of the page that each item of it is checked in, one after the
// other on one page, as a user would go: how to get there, what must be in
// view (#status unless `inView` says otherwise), and what to check beyond
// what every state is checked for (page.js shows the module's status, detail
// and name warning, announces them, and offers the native wrap8x's bytes).
// Only the comment's state changes an option; the states after it make
// their files with it.
const STATES = [
  {
    what: 'before any file',
    inView: ['#drop'],
    desktopInView: ['#placeholder', '#convert'],
    async check(page) {
      assert.equal(await page.isDisabled('#convert'), true);
      assert.equal(await page.isHidden('#status'), true);
    },
  },
  {
    what: 'a program wrapped as soon as it is chosen',
    files: () => [['HELLO.bin', support.counting(100)]],
    async check(page) {
      assert.equal(await page.textContent('#status'), 'Conversion succeeded.');
      // The download is now the main action, and looks unlike Convert.
      assert.equal(await page.getAttribute('#convert', 'class'), 'action done');
      const looks = await page.$$eval('#download, #convert', (elements) =>
        elements.map((e) => getComputedStyle(e).backgroundColor));
      assert.notEqual(looks[0], looks[1]);
      // The file chosen was said too.
      assert.ok(await page.evaluate(() => window.announced.some(
          (a) => a.id === 'chosen' && a.text === 'HELLO.bin, 100 bytes')));
    },
  },
  {
    what: 'the same conversion again, announced again',
    files: () => [['HELLO.bin', support.counting(100)]],
    then: async (page) => {
      await announced(page);
      await page.click('#convert');
    },
    repeat: true,
  },
  {
    what: 'a name longer than the file keeps',
    files: () => [['ABCDEFGHIJKL.bin', support.counting(10)]],
    inView: ['#status', '#name-warning'],
    async check(page) {
      assert.match(await page.textContent('#name-warning'),
                   /^Stored as "ABCDEFGH": /);
      assert.equal((await infoFields(page)).name, 'ABCDEFGH');
      assert.equal(await page.getAttribute('#download', 'download'),
                   'ABCDEFGHIJKL.8xp');
    },
  },
  {
    what: 'a name as a browser gives a second download',
    files: () => [['HELLO (1).bin', support.counting(10)]],
    inView: ['#status', '#name-warning'],
    async check(page) {
      assert.equal(await page.textContent('#name-warning'), 'Stored as ' +
                   '"HELLO (1": a variable file keeps the first 8 bytes of a ' +
                   'name. It holds characters other than capital letters and ' +
                   'digits (" " "("), which the calculator may not accept.');
      assert.equal((await infoFields(page)).name, 'HELLO (1');
    },
  },
  {
    what: 'no name',
    files: () => [['NONAME.bin', support.counting(10)]],
    then: async (page) => {
      await page.fill('#name', '');
      await page.click('#convert');
    },
    inView: ['#name', '#name-problem'],
    async check(page) {
      assert.equal(await page.textContent('#status'), 'Bad parameters.');
      assert.equal(await page.getAttribute('#name', 'aria-invalid'), 'true');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'name');
      assert.match(await page.textContent('#name-problem'), /^No name was given/);
    },
  },
  {
    what: 'a file larger than wrap8x reads',
    files: () => [['HUGE.bin', support.counting(core.limits.read_limit)]],
    async check(page) {
      assert.equal(await page.textContent('#status'), "Can't read input file.");
      assert.equal(await page.textContent('#detail'), 'The input holds more ' +
                   'than 65,536 bytes, the most that wrap8x reads.');
    },
  },
  {
    what: 'a payload larger than a file holds',
    files: () => [['LARGE.bin',
                   support.counting(core.limits.max_payload + 1)]],
    async check(page) {
      assert.equal(await page.textContent('#status'), 'Conversion failed.');
      assert.equal(await page.textContent('#detail'), 'The payload is 65,461 ' +
                   'bytes, and a variable file holds at most 65,460.');
    },
  },
  {
    what: 'a program extracted from a file saved under a long name',
    files: () => [['GUESSNUM-final-version (2).8xp', GUESS()]],
    async check(page) {
      assert.equal(await page.isHidden('#to-options'), true);
      assert.equal(await page.isHidden('#convert'), true);
      assert.equal((await page.innerText('#name-label')).replace(/\s+/g, ' '),
                   'Name of the download');
      assert.deepEqual(await infoFields(page), {
        name: 'GUESSNUM', type: 'prgm (5)', version: '1', archived: 'yes',
        comment: 'Guess the number', payload_length: '1,681 bytes',
      });
      assert.equal(await page.getAttribute('#download', 'download'),
                   'GUESSNUM-final-version (2).bin');

    },
  },
  {
    what: 'a file whose checksum is wrong, and a look inside it',
    files: () => [['BROKEN.8xp', brokenFile()]],
    then: (page) => page.click('#hex-view summary'),
    inView: ['#status', '#detail'],
    async check(page) {
      assert.match(await page.textContent('#detail'), /^The checksum is 0x/);
      assert.equal(await page.getAttribute(
          '#hex [data-part="checksum"] [data-check]', 'data-check'), 'wrong');
      assert.equal(await page.getAttribute(
          '#hex [data-part="signature"] [data-check]', 'data-check'), 'right');
    },
  },
  {
    what: 'a file cut short',
    files: () => [['CUT.8xp', GUESS().slice(0, 500)]],
    async check(page) {
      assert.match(await page.textContent('#detail'),
                   /^The file is cut short: it is 500 bytes long/);
    },
  },
  {
    what: 'a comment longer than the file keeps',
    files: () => [['NOTE.bin', support.counting(10)]],
    then: async (page) => {
      await page.fill('#comment', 'c'.repeat(57));
      await page.click('#convert');
    },
    async check(page) {
      assert.equal(await page.textContent('#detail'),
                   'The comment keeps its first 42 of 57 bytes.');
      assert.equal((await infoFields(page)).comment, 'c'.repeat(42));
    },
  },
  {
    what: 'three files at once',
    files: () => [['HELLO.bin', support.counting(30)],
                  ['GUESS.8xp', GUESS()],
                  ['BROKEN.8xp', brokenFile()]],
    inView: ['#batch-status'],
    announce: () => '3 files: 2 converted, 1 failed. BROKEN.8xp: ' +
        'Conversion failed.',
    async check(page) {
      assert.equal(await page.locator('#results [data-result]').count(), 3);
      assert.equal(await page.isHidden('#single-options'), true);
    },
  },
];

// The page's own view of a state: what it shows and announces must be the
// module's for the same arguments, and every download the native wrap8x's.
async function checkResults(page, state, files) {
  const fields = await fieldsOf(page);
  if (files.length === 1) {
    const [[name, input]] = files;
    const options = optionsOfFields(fields);
    const expected = wrap8x.convert(options, input);
    assert.equal(await page.textContent('#status'), expected.status, name);
    assert.equal(await page.textContent('#detail'), expected.detail, name);
    assert.equal(await page.textContent('#name-warning'),
                 expected.name_warning, name);
    const said = state.announce ? state.announce()
        : [expected.status, expected.detail, expected.name_warning]
            .filter((text) => text).join(' ');
    const announcement = await announced(page);
    assert.equal(announcement.text, said);
    if (state.repeat) assert.ok(announcement.emptiedFirst, 'said again');
    if (expected.outcome_word === 'succeeded') {
      assert.deepEqual(await infoFields(page), infoOf(expected.fields));
    }
    support.assertSameAsNative(await result(page), options, input);
    return;
  }
  assert.equal((await announced(page)).text, state.announce());
  const items = page.locator('#results [data-result]');
  const made = {};
  for (let i = 0; i < files.length; ++i) {
    const [name, input] = files[i];
    const options = optionsOfFields({
      ...fields, name: name.replace(/\.[^.]*$/, ''),
      direction: wrap8x.isVariableFile(input) ? 'from' : 'to',
    });
    const item = items.nth(i);
    const status = await item.locator('[data-role=status]').textContent();
    const link = item.locator('a[download]');
    const shown = { status, file_name: null };
    if (await link.count()) Object.assign(shown, await save(page, link));
    const native = support.assertSameAsNative(
        { ...shown, file_name: shown.name ?? null }, options, input);
    if (native.status === 0) made[native.fileName] = native.output;
  }
  // The zip holds every file made, under its name, and nothing else.
  const zip = await save(page, page.locator('#download-all'));
  const members = unzipSync(new Uint8Array(zip.output));
  assert.deepEqual(Object.keys(members).sort(), Object.keys(made).sort());
  for (const [name, bytes] of Object.entries(members)) {
    assert.ok(Buffer.from(bytes).equals(made[name]), name);
  }
}

for (const where of ['server', 'file']) {
  test(`each state of the page, from the ${where}, at a desktop's and a ` +
       'phone\'s size', async (t) => {
    for (const [size, viewport] of Object.entries(VIEWPORTS)) {
      const page = await open(urlOf(where), { viewport });
      for (const state of STATES) {
        await t.test(`${size}: ${state.what}`, async () => {
          const files = state.files ? state.files() : [];
          if (files.length) await give(page, files);
          if (state.then) await state.then(page);
          const wanted = [...(state.inView ?? ['#status']),
                          ...(size === 'desktop' ? state.desktopInView ?? [] : [])];
          assert.deepEqual(await notInView(page, wanted), [], 'in view');
          if (state.check) await state.check(page);
          if (files.length) await checkResults(page, state, files);
          assert.deepEqual(await axeViolations(page), []);
        });
      }
      await page.close();
    }
  });
}

test('the fields start at the command line\'s defaults', async () => {
  const page = await open();
  const input = support.counting(100);
  await give(page, [['HELLO.bin', input]]);
  assert.equal(await page.inputValue('#direction'), 'to');
  assert.equal(await page.inputValue('#name'), 'HELLO');
  await page.click('#convert');
  const shown = await result(page);
  // Exactly `wrap8x HELLO`: no option given at all.
  const native = support.runNative(['HELLO'], input);
  assert.equal(shown.status, native.line);
  assert.equal(shown.file_name, 'HELLO.8xp');
  assert.ok(shown.output.equals(native.output));
  await page.close();
});

test('the options are kept for the next visit, and can be reset', async () => {
  let page = await open();
  await page.selectOption('#type', 'appv');
  await page.selectOption('#mem', 'arc');
  await page.fill('#version', '7');
  await page.fill('#comment', 'kept');
  await page.close();
  page = await open(`${origin}/`, { keepOptions: true });
  assert.deepEqual(await fieldsOf(page), {
    direction: 'to', name: '', type: 'appv', mem: 'arc', version: '7',
    comment: 'kept' });
  // A file made with them, as the command line makes it with them.
  const input = support.counting(20);
  await give(page, [['KEPT.bin', input]]);
  support.assertSameAsNative(await result(page),
                             optionsOfFields(await fieldsOf(page)), input);
  await page.click('#reset');
  const defaults = fieldsFor({ name: 'KEPT' });
  assert.deepEqual(await fieldsOf(page), defaults);
  // What was kept is gone: a new visit starts at the defaults.
  await page.close();
  page = await open(`${origin}/`, { keepOptions: true });
  assert.deepEqual(await fieldsOf(page), { ...defaults, name: '' });
  await page.close();
});

test('the hints give the sizes and the version rule as the module does',
     async () => {
       const page = await open();
       const hint = async (id) => (await page.textContent(id))
           .replace(/\s+/g, ' ');
       assert.match(await hint('#name-hint'), new RegExp(
           `Up to ${core.limits.name_size} capital letters`));
       assert.match(await hint('#comment-hint'),
                    new RegExp(`first ${core.limits.comment_size} bytes`));
       // The version that a file made with each text stores.
       const stored = (text) => wrap8x.convert({ name: 'V', mode: 'from' },
           support.nativeFile({ name: 'V', version: text },
                              new Uint8Array(0))).fields.version;
       assert.match(await hint('#version-hint'), new RegExp(
           `\\(300 gives ${stored('300')}, -1 gives ${stored('-1')}\\)\\.`));
       await page.close();
     });

test('each row of the conformance table that the page can say, as the ' +
     'native wrap8x', async (t) => {
  const page = await open();
  for (const row of support.conformanceRows(wrap8x).filter(pageCanSay)) {
    await t.test(row.what, async () => {
      const file = row.options.mode === 'from' ? 'INPUT.8xp' : 'INPUT.bin';
      const { shown } = await convertAndCompare(page, file, row.input,
                                                fieldsFor(row.options));
      assert.equal(shown.status, row.status);
      if (row.detail !== null) {
        assert.equal(await page.textContent('#detail'), row.detail);
      }
    });
  }
  await page.close();
});

test('the status lines shown are the command line\'s', async () => {
  const page = await open();
  const cases = [
    [{ name: 'A', mode: 'to' }, support.counting(5), 'Conversion succeeded.'],
    [{ name: null, mode: 'to' }, support.counting(5), 'Bad parameters.'],
    [{ name: 'A', mode: 'to' }, support.counting(core.limits.read_limit),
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

test('a variable file is extracted at once, and its download renamed as ' +
     'it is typed', async () => {
  const page = await open();
  const file = support.nativeFile(
      { name: 'MY_VAR', type: 'appv', mem: 'arc', version: '-1',
        comment: 'Saved game ' }, support.counting(1234));
  await give(page, [['SAVE.8xv', file]]);
  assert.equal(await page.inputValue('#direction'), 'from');
  assert.equal(await page.inputValue('#name'), 'SAVE');
  const shown = await result(page);
  support.assertSameAsNative(shown, { name: 'SAVE', mode: 'from' }, file);
  assert.equal(shown.file_name, 'SAVE.bin');
  assert.deepEqual(await infoFields(page), {
    name: 'MY_VAR', type: 'appv (21)', version: '255', archived: 'yes',
    comment: 'Saved game', payload_length: '1,234 bytes',
  });
  await page.fill('#name', 'OTHER');
  const renamed = await result(page);
  support.assertSameAsNative(renamed, { name: 'OTHER', mode: 'from' }, file);
  assert.equal(renamed.file_name, 'OTHER.bin');
  // Quietly, but for a status line that changes.
  await page.fill('#name', '');
  assert.equal((await announced(page)).text, 'Bad parameters. No name was ' +
               'given: the extracted file is named after it.');
  await page.close();
});

test('the switch forces the other direction, and an edited option waits ' +
     'for Convert', async () => {
  const page = await open();
  // A raw file extracted: not a variable file.
  await convertAndCompare(page, 'RAW.bin', support.counting(50),
                          fieldsFor({ name: 'RAW', mode: 'from' }));
  assert.equal(await page.textContent('#status'), 'Conversion failed.');
  assert.match(await page.textContent('#detail'),
               /^This is not a variable file: it begins with "\\x00\\x01/);
  // A variable file wrapped again, as a payload.
  const file = support.nativeFile({ name: 'A' }, support.counting(20));
  await give(page, [['A.8xp', file]]);
  assert.equal(await page.inputValue('#direction'), 'from');
  await page.selectOption('#direction', 'to');
  await page.selectOption('#type', 'prgm');
  // The file shown is no longer the one the options describe, and that is
  // said.
  assert.equal(await page.isHidden('#download'), true);
  const stale = 'The options have changed: press Convert to make the file ' +
      'again.';
  assert.equal(await page.textContent('#placeholder'), stale);
  assert.equal((await announced(page)).text, stale);
  await page.click('#convert');
  const shown = await result(page);
  support.assertSameAsNative(shown, optionsOfFields(
      fieldsFor({ name: 'A', mode: 'to', type: 'prgm' })), file);
  // A file's own bytes are what the largest payload leaves of the buffer.
  assert.equal(shown.output.length,
               file.length + core.limits.buffer_capacity -
                   core.limits.max_payload);
  await page.close();
});

test('every real file, extracted as the native wrap8x does', async (t) => {
  const page = await open();
  await support.walkCorpus(t, async (entry, input) => {
    await give(page, [[entry.file, input]]);
    const direction = await page.inputValue('#direction');
    assert.equal(direction, entry.signature_ok === 'yes' ? 'from' : 'to',
                 entry.file);
    if (direction !== 'from') return false;
    const base = entry.file.replace(/\.[^.]*$/, '');
    const shown = await result(page);
    const options = { name: base, mode: 'from' };
    const native = support.assertSameAsNative(shown, options, input);
    // What the page shows of the file is what the module says.
    const module = wrap8x.convert(options, input);
    assert.equal(await page.textContent('#detail'), module.detail);
    assert.equal(await page.locator('#hex [data-part]').count(),
                 module.parts.length, entry.file);
    if (native.status !== 0) {
      assert.equal(await page.isHidden('#info'), true, entry.file);
      return false;
    }
    const fields = await infoFields(page);
    const expected = support.manifestFields(entry, native.output);
    assert.deepEqual(fields, infoOf(module.fields), entry.file);
    assert.equal(fields.name, expected.name, entry.file);
    assert.equal(fields.version, String(expected.version), entry.file);
    assert.ok(fields.type.endsWith(`(${expected.type})`) ||
              fields.type === String(expected.type), entry.file);
    return true;
  });
  await page.close();
});

test('the look inside a file: each part where the file has it, with its ' +
     'bytes and the checks marked', async () => {
  const page = await open();
  const file = GUESS();
  await give(page, [['GUESS.8xp', file]]);
  await page.click('#hex-view summary');
  const rows = await page.$$eval('#hex tbody tr', (trs) => trs.map((tr) => ({
    part: tr.getAttribute('data-part'),
    offset: tr.cells[0].textContent,
    label: tr.querySelector('th').textContent,
    bytes: (tr.querySelector('code') ?? tr.querySelector('.value')).textContent,
    check: tr.querySelector('[data-check]')?.getAttribute('data-check') ?? null,
  })));
  const parts = wrap8x.convert({ name: 'GUESS', mode: 'from' }, file).parts;
  assert.deepEqual(rows.map((row) => row.part), parts.map((p) => p.name));
  const hex = (bytes) => Array.from(bytes.slice(0, 16), (b) =>
    b.toString(16).toUpperCase().padStart(2, '0')).join(' ') +
      (bytes.length > 16 ? ' \u2026' : '');
  for (const [i, part] of parts.entries()) {
    const row = rows[i];
    assert.equal(row.offset,
                 `${part.offset} (0x${part.offset.toString(16).toUpperCase()})`);
    assert.ok(row.label.startsWith(part.label), row.label);
    // The bytes shown are the file's own at that offset.
    assert.equal(row.bytes,
                 hex(file.slice(part.offset, part.offset + part.size)));
    assert.equal(row.check, { 1: 'right', 0: 'wrong' }[part.check] ?? null);
  }
  assert.deepEqual(rows.filter((row) => row.check).map((row) => row.part),
                   ['signature', 'marker', 'entry_header_size',
                    'variable_data_length', 'variable_data_length_again',
                    'payload_length', 'checksum']);
  assert.ok(rows.every((row) => row.check !== 'wrong'));
  await page.close();
});

test('files dropped anywhere on the page are taken, one or three',
     async () => {
       const page = await open();
       const file = support.nativeFile({ name: 'DROP', type: 'prgm' },
                                       support.counting(40));
       await dropOn(page, [['DROP.8xp', file]]);
       support.assertSameAsNative(await result(page),
                                  { name: 'DROP', mode: 'from' }, file);
       const three = [['ONE.bin', support.counting(1)],
                      ['TWO.bin', support.counting(2)],
                      ['DROP.8xp', file]];
       await dropOn(page, three);
       await checkResults(page, {
         announce: () => '3 files: 3 converted.',
       }, three);
       // The one file's result is gone, and each file has its own.
       assert.equal(await page.isHidden('#download'), true);
       assert.equal(await page.locator('#results [data-result]').count(), 3);
       await page.close();
     });

test('every field has a label, the file input is no second button, and ' +
     'the keyboard reaches everything', async () => {
  const page = await open();
  assert.equal(await page.getAttribute('html', 'lang'), 'en');
  assert.equal(await page.getAttribute('#announcer', 'role'), 'status');
  // One button to choose files in the accessibility tree, not two.
  const tree = await page.locator('body').ariaSnapshot();
  assert.equal(tree.match(/button "Choose files/g).length, 1, tree);
  assert.doesNotMatch(tree, /Choose File|No file chosen"/, tree);

  // The drop area is the first stop, and Enter or Space opens the file
  // chooser (each on a page of its own: a page opens one at a time).
  for (const key of ['Space', 'Enter']) {
    const keyed = key === 'Enter' ? page : await open();
    // Listening before any key is pressed: playwright takes over the
    // page's file chooser only once it has been asked to.
    const chooser = keyed.waitForEvent('filechooser');
    await keyed.keyboard.press('Tab');
    assert.equal(await keyed.evaluate(() => document.activeElement.id), 'drop');
    await keyed.keyboard.press(key);
    await (await chooser).setFiles({ name: 'KEYS.bin', mimeType: 'text/plain',
                                     buffer: Buffer.from('keys') });
    await keyed.waitForFunction(
        () => document.getElementById('status').textContent !== '');
    assert.equal(await keyed.inputValue('#name'), 'KEYS', key);
    if (keyed !== page) await keyed.close();
  }
  // Then every field in order, Convert, the reset, and the result: the
  // download and the look inside.
  await page.focus('#drop');
  const order = [];
  for (let i = 0; i < 10; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id ||
        document.activeElement.tagName.toLowerCase()));
  }
  assert.deepEqual(order, ['direction', 'name', 'type', 'mem', 'version',
                           'comment', 'convert', 'reset', 'download',
                           'summary']);
  await page.focus('#convert');
  await page.keyboard.press('Enter');
  assert.equal(await page.textContent('#status'), 'Conversion succeeded.');
  await page.close();
});

test('no control is cut at 320 pixels, and buttons keep their border in ' +
     'forced colours', async () => {
  const page = await open(`${origin}/`, { viewport: { width: 320, height: 700 } });
  await give(page, [['GUESSNUM-final-version (2).8xp', GUESS()]]);
  await page.selectOption('#direction', 'to');
  for (const type of optionOf('type').keywords) {
    await page.selectOption('#type', type);
    // A select's text is cut where it is wider than the select's room for
    // it, which the same text in the same font shows.
    const cut = await page.$$eval('select, input[type=text], button, a',
        (elements) => elements.filter((e) => e.offsetParent !== null).filter((e) => {
          const box = e.getBoundingClientRect();
          if (box.left < 0 || box.right > document.documentElement.clientWidth) {
            return true;
          }
          if (e.tagName !== 'SELECT') return e.scrollWidth > e.clientWidth + 1;
          const style = getComputedStyle(e);
          const probe = document.createElement('span');
          probe.style.font = style.font;
          probe.style.whiteSpace = 'pre';
          probe.textContent = e.options[e.selectedIndex].text;
          document.body.appendChild(probe);
          const width = probe.getBoundingClientRect().width;
          probe.remove();
          // The room: the content box less the drop-down arrow's.
          const room = e.clientWidth - parseFloat(style.paddingLeft) -
              parseFloat(style.paddingRight) - 20;
          return width > room;
        }).map((e) => e.id || e.outerHTML.slice(0, 60)));
    assert.deepEqual(cut, [], type);
  }
  const scroll = await page.evaluate(() =>
    document.documentElement.scrollWidth - document.documentElement.clientWidth);
  assert.equal(scroll, 0);

  await page.emulateMedia({ forcedColors: 'active' });
  await page.click('#convert');
  const borders = await page.$$eval('#convert, #download, #drop', (elements) =>
    elements.map((e) => {
      const style = getComputedStyle(e);
      return { id: e.id, width: parseFloat(style.borderTopWidth),
               style: style.borderTopStyle, color: style.borderTopColor,
               back: style.backgroundColor };
    }));
  // A border to be seen: drawn, in a colour that is neither transparent
  // nor the button's own background.
  const opaque = (color) => !/^rgba\(.*, 0\)$/.test(color) &&
      color !== 'transparent';
  for (const border of borders) {
    assert.ok(border.width >= 1 && border.style !== 'none' &&
              opaque(border.color) && border.color !== border.back,
              JSON.stringify(border));
  }
  assert.deepEqual(await axeViolations(page), []);
  await page.close();
});

test('after one visit over http the page opens and converts offline, and ' +
     'can be installed; from file:// it needs no worker', async () => {
  const browser = await launch({ serviceWorkers: 'allow' });
  try {
    let page = await open(`${origin}/`, { browser });
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal(await page.evaluate(
        () => navigator.serviceWorker.controller !== null), true);
    const cdp = await browser.newCDPSession(page);
    const manifest = await cdp.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, []);
    assert.equal(JSON.parse(manifest.data).short_name, 'wrap8x');
    const { installabilityErrors } =
        await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    await page.close();

    // Without the worker, as before it, the page does not open offline.
    await context.setOffline(true);
    const without = await context.newPage();
    await assert.rejects(without.goto(`${origin}/`), /ERR_INTERNET_DISCONNECTED/);
    await without.close();
    await context.setOffline(false);

    await browser.setOffline(true);
    page = await open(`${origin}/`, { browser });
    const input = support.counting(300);
    await give(page, [['OFFLINE.bin', input]]);
    support.assertSameAsNative(await result(page), { name: 'OFFLINE',
      type: 'protprgm', mem: 'ram', version: '0', comment: null, mode: 'to' },
                               input);
    await page.close();
    await browser.setOffline(false);

    page = await open(fileUrl(), { browser });
    assert.equal(await page.evaluate(
        () => !navigator.serviceWorker || !navigator.serviceWorker.controller),
                 true);
    assert.equal(await page.locator('link[rel=manifest]').count(), 0);
    await page.close();
  } finally {
    await browser.close();
  }
});

test('screenshots: desktop, phone, several files and the look inside',
     async () => {
       fs.mkdirSync(support.SCREENSHOT_DIR, { recursive: true });
       // A program made with options chosen, then extracted, at each size.
       const options = async (page) => {
         await page.selectOption('#type', 'prgm');
         await page.selectOption('#mem', 'arc');
         await page.fill('#version', '1');
         await page.fill('#comment', 'Guess the number');
       };
       const shots = [
         ['desktop', VIEWPORTS.desktop, options,
          [['GUESSNUM.bin', support.counting(1681, 3)]]],
         ['phone', VIEWPORTS.phone, null, [['GUESS.8xp', GUESS()]]],
         ['several', VIEWPORTS.desktop, null,
          [['HELLO.bin', support.counting(100)], ['GUESS.8xp', GUESS()],
           ['SCORES.bin', support.counting(64, 9)]]],
         // Tall enough for the whole table in the result's column.
         ['hex', { width: 1280, height: 1360 }, null, [['GUESS.8xp', GUESS()]]],
         ['desktop-dark', VIEWPORTS.desktop, options,
          [['GUESSNUM.bin', support.counting(1681, 3)]], 'dark'],
         ['phone-dark', VIEWPORTS.phone, null, [['GUESS.8xp', GUESS()]], 'dark'],
       ];
       for (const [name, viewport, prepare, files, scheme] of shots) {
         const page = await open(`${origin}/`, { viewport });
         if (scheme) await page.emulateMedia({ colorScheme: scheme });
         if (prepare) await prepare(page);
         await give(page, files);
         if (name === 'hex') await page.click('#hex-view summary');
         await page.evaluate(() => document.activeElement.blur());
         await page.screenshot({
           path: path.join(support.SCREENSHOT_DIR, `page-${name}.png`),
           fullPage: name.startsWith('phone'),
         });
         await page.close();
       }
     });

test('the page\'s own policy refuses every connection, from http and file',
     async () => {
       for (const url of [`${origin}/`, fileUrl()]) {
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
  // The page fetches its own files and nothing else.
  const paths = new Set(served);
  assert.deepEqual([...paths].sort(), [
    '/', '/LICENSE', '/LICENSE.fflate', '/icon.svg', '/index.html',
    '/manifest.webmanifest', '/page.css', '/page.js', '/sw.js', '/wrap8x.js',
    '/zip.js']);
  assert.deepEqual(problems, []);
});
