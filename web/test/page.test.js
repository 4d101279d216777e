// The page in headless Chromium (Debian's, driven by playwright-core), served
// from build-web/web on 127.0.0.1 and opened from file://: files are given
// to it as a user gives them (chosen, or dropped on the page), its fields
// filled, and what it downloads compared byte for byte with the native
// wrap8x's output for the same arguments. A table of the page's states is
// checked at a desktop's and a phone's size, in the light and the dark
// colour scheme, for what is in view, what it says the file is, what is
// announced, what axe-core says and the bytes, and a screenshot of each is
// saved. No request may leave 127.0.0.1, and the page's own policy lets no
// request reach even that.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const support = require('./support.js');
const { serve } = require('./serve.js');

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
const SCHEMES = ['light', 'dark'];

// What the page calls the options' values (page.js, WORDS).
const WORDS = {
  type: { prgm: 'Program', protprgm: 'Protected program',
          appv: 'Application variable' },
  mem: { ram: 'RAM', arc: 'Archive' },
  mode: { to: 'Make a variable file', from: 'Extract the bytes' },
};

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
// folder) is stopped; with `route` false only seen, for playwright's routing
// leaves the browser without its HTTP cache.
async function launch({ route = true, ...options } = {}) {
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
  if (route) {
    await launched.route('**/*', (routed) => {
      const url = routed.request().url();
      if (url.startsWith(`${origin}/`) || url.startsWith(folder)) {
        return routed.continue();
      }
      leaving.push(url);
      return routed.abort();
    });
  }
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
  ({ server, served, origin } = await serve(support.PAGE_DIR));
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

// A fresh page at `url` of `browser`, once its module has started, in the
// colour scheme `scheme`, with a clock of the test's where `clock`. The
// options of an earlier page are forgotten unless `keepOptions`.
async function open(url = `${origin}/`, { viewport = VIEWPORTS.desktop,
  keepOptions = false, browser = context, scheme = 'light',
  clock = false } = {}) {
  const page = await browser.newPage();
  // The page's timers run only as the test moves its clock.
  if (clock) await page.clock.install();
  await page.setViewportSize(viewport);
  await page.emulateMedia({ colorScheme: scheme });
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

// The page's fields as the options it hands the module for the file
// `inputName` (page.js, optionsFor()), each option given, as the page gives
// it or leaves it out for the same result.
function optionsOfFields(fields, inputName = null) {
  const typed = (value) => (value === '' ? null : value);
  if (fields.direction === 'from') {
    return { name: typed(fields.name), mode: 'from', inputName };
  }
  return {
    name: typed(fields.name), type: fields.type, mem: fields.mem,
    version: typed(fields.version), comment: typed(fields.comment),
    mode: 'to', inputName,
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

// Whether the page's fields can say what a case's texts say: they are
// strings, its selects offer only the keywords, an empty name field is no
// name, and a file name longer than any file system takes is not a
// download.
function pageCanSay(c) {
  const offered = (option) => c.options[option] === null ||
      optionOf(option).keywords.includes(c.options[option]);
  return c.options !== null && ['type', 'mem', 'mode'].every(offered) &&
      c.options.name !== '' && !c.of;
}

// Whether the page holds its one file back, for "Wrap it anyway".
const holds = (page) => page.isVisible('#wrap-anyway');

// Sets the fields, which converts at once, each change: a file held back is
// let go first, as a user would with "Wrap it anyway".
async function fill(page, fields) {
  if (await holds(page)) await page.click('#wrap-anyway');
  await page.selectOption('#direction', fields.direction);
  await page.fill('#name', fields.name);
  if (fields.direction === 'to') {
    await page.selectOption('#type', fields.type);
    await page.selectOption('#mem', fields.mem);
    await page.fill('#version', fields.version);
    await page.fill('#comment', fields.comment);
  }
}

// Chromium drops, without a word, a page's download that comes when the ten
// before it all came within a second. A user never clicks so fast, but the
// tests may on a quick machine: the corpus walk makes two downloads in a row
// for a file held back, and the batches one for each file. So each page's
// last ten downloads are timed as they come, and a download waits until the
// first of them is a second old.
const lastDownloads = new WeakMap();
const BURST = { downloads: 10, ms: 1000 };

async function withinBurstLimit(page) {
  if (!lastDownloads.has(page)) {
    const times = [];
    lastDownloads.set(page, times);
    page.on('download', () => {
      times.push(performance.now());
      if (times.length > BURST.downloads) times.shift();
    });
  }
  const times = lastDownloads.get(page);
  if (times.length < BURST.downloads) return;
  const left = BURST.ms - (performance.now() - times[0]);
  if (left >= 0) await new Promise((resolve) => setTimeout(resolve, left + 1));
}

// Saves a download the page offers through `link` and gives its bytes, and
// checks that it is saved under the link's name.
async function save(page, link) {
  const name = await link.getAttribute('download');
  await withinBurstLimit(page);
  // The click's own wait is the shorter, so that a click that cannot be made
  // says why, rather than the wait for a download that never began.
  const downloading = page.waitForEvent('download', { timeout: 60000 });
  await link.click({ timeout: 20000 });
  const download = await downloading;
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

// Gives a file, fills the fields, and checks against the native wrap8x, and
// that the page shows what the module says beyond the status line.
async function convertAndCompare(page, fileName, input, fields) {
  await give(page, [[fileName, input]]);
  await fill(page, fields);
  const shown = await result(page);
  const options = optionsOfFields(fields, fileName);
  const native = support.assertSameAsNative(shown, options, input);
  const expected = wrap8x.convert(options, input);
  assert.equal(await page.textContent('#detail'), detailShown(expected));
  assert.equal(await page.textContent('#name-warning'), expected.name_warning);
  return { shown, native, expected };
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
    type: WORDS.type[fields.type_word] ?? `Type ${fields.type}`,
    archived: fields.archived === 1 ? 'Archive' : 'RAM',
    version: String(fields.version),
    comment: fields.comment.display,
    payload_length: `${bytes.toLocaleString('en-US')} ` +
        (bytes === 1 ? 'byte' : 'bytes'),
  };
}

// Which of `selectors` are not wholly inside the window as the page left
// it, or are covered there by another element (a sticky one, say).
async function notInView(page, selectors) {
  return page.evaluate((list) => list.filter((selector) => {
    const element = document.querySelector(selector);
    if (!element || element.offsetParent === null) return true;
    const box = element.getBoundingClientRect();
    // Scrolled to, an element may lie a fraction of a pixel off.
    if (box.top < -1 || box.left < -1 ||
        box.bottom > window.innerHeight + 1 ||
        box.right > window.innerWidth + 1 || box.height === 0) {
      return true;
    }
    // Inside every box that clips it, and on top where it is.
    for (let up = element.parentElement; up; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.overflowY === 'visible' && style.overflowX === 'visible') {
        continue;
      }
      const clip = up.getBoundingClientRect();
      if (box.top < clip.top - 1 || box.bottom > clip.bottom + 1) return true;
    }
    const top = document.elementFromPoint(box.left + box.width / 2,
                                          box.top + box.height / 2);
    return !(top && (element.contains(top) || top.contains(element)));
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

// What the page says of a result of the module's (page.js, spokenOf()): its
// verdict as a sentence, then the plain words and what to do (for a
// failure, a notice's in place of the detail), then the name's warning.
function saidOf(expected, held = false) {
  const stop = (text) => (/[.!?:]$/.test(text) ? text : `${text}.`);
  const words = (...texts) => texts.filter((text) => text).join(' ');
  const notice = expected.notice;
  const verdict = notice ? words(stop(notice.title), notice.text, notice.next)
                         : '';
  if (held) return verdict;
  if (expected.outcome_word !== 'succeeded') {
    return verdict || words(expected.status, expected.detail);
  }
  return words(notice && !notice.hold ? verdict : words(
      expected.status, notice ? stop(notice.title) : ''), expected.detail,
               expected.name_warning);
}

// The detail that the page shows of a result: none where a failure's
// notice tells apart two lengths that disagree, for its words explain it.
const detailShown = (expected) => (expected.outcome_word !== 'succeeded' &&
    expected.notice?.marked?.length ? '' : expected.detail);

// Waits until the live region #announcer says `text`, and tells whether it
// was emptied before it (which makes a screen reader tell a repeat).
async function announcedAs(page, text) {
  try {
    await page.waitForFunction((words) =>
      document.getElementById('announcer').textContent === words, text);
  } catch (error) {
    assert.equal(await page.textContent('#announcer'), text, 'announced');
    throw error;
  }
  return page.evaluate(() => {
    const log = window.announced.filter((a) => a.id === 'announcer');
    return { emptiedFirst: log.length >= 2 && log[log.length - 2].text === '' };
  });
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

// A variable file whose data-section length (offset 53) was changed.
function changedLength() {
  const file = support.nativeFile({ name: 'D' }, support.counting(200));
  file[53] ^= 0x40;
  return file;
}

// A group file of these variables: their entries one after the other in one
// data section, the way the link software writes them.
function groupOf(files) {
  const entries = files.map((file) => file.subarray(55, file.length - 2));
  const length = entries.reduce((sum, entry) => sum + entry.length, 0);
  const group = new Uint8Array(55 + length + 2);
  group.set(files[0].subarray(0, 53));
  group[53] = length & 0xff;
  group[54] = length >> 8;
  let at = 55;
  let sum = 0;
  for (const entry of entries) {
    group.set(entry, at);
    at += entry.length;
    sum += entry.reduce((a, b) => a + b, 0);
  }
  group[at] = sum & 0xff;
  group[at + 1] = (sum >> 8) & 0xff;
  return group;
}

const GROUP = () => groupOf([
  support.nativeFile({ name: 'ARCADE' }, support.counting(30)),
  support.nativeFile({ name: 'PONG' }, support.counting(20, 5)),
]);

// A text's bytes in UTF-8, and a string's characters as bytes (for the
// signatures that are no text).
const text = (words) => new TextEncoder().encode(words);
const bytesOf = (chars) => Uint8Array.from(chars, (c) => c.charCodeAt(0));

// An application variable of a 315-byte text: lines, a tab, a byte above
// ASCII's.
const NOTES = () => {
  const words = 'Shopping list:\n- milk, 2 bottles\n- bread\n\tand ' +
      'caf\xe9 au lait\n';
  const bytes = bytesOf(words.repeat(6).slice(0, 315));
  return support.nativeFile({ name: 'Notes', type: 'appv' }, bytes);
};

// A batch, and two files added to it.
const THREE = () => [['HELLO.bin', support.counting(30)],
                     ['GUESS.8xp', GUESS()], ['BROKEN.8xp', brokenFile()]];
const MORE = () => [['MORE.bin', support.counting(40, 7)],
                    ['SAVE.8xv', support.nativeFile(
                        { name: 'SAVE', type: 'appv' }, support.counting(50))]];

// The hex and the text lines of a part's bytes in the look inside.
async function dumpOf(row) {
  const [hex, words] = await Promise.all(['.dump-hex', '.dump-text'].map(
      (column) => row.locator(column).textContent()));
  return { hex: hex.split('\n'), text: words.split('\n') };
}

// What the page says once a name typed pauses, over a result said before
// that is the same: the name's new warning alone.
const typedName = (expected) => expected.name_warning;

// Checks that the name's warning is right under the name box it speaks of.
async function assertUnderName(page, name, warning) {
  const [box, said] = await Promise.all([name, warning].map(
      (element) => element.evaluate(
          (e) => e.getBoundingClientRect().toJSON())));
  assert.ok(said.height > 0, 'a warning shown');
  assert.ok(said.top - box.bottom >= 0 && said.top - box.bottom <= 16,
            `${said.top - box.bottom} px under the name box`);
  assert.ok(Math.abs(said.left - box.left) <= 1, 'in the name\'s column');
}

// The states of the page that each item of it is checked in, one after the
// other on one page, as a user would go: how to get there, what must be in
// view (#status unless `inView` says otherwise), where the focus is and
// the next Tab stop (`focus`), and what to check beyond what every state is
// checked for (the page shows the module's notice, status, detail and name
// warning, announces them, and offers the native wrap8x's bytes). Files
// given replace a batch shown unless the state `adds` them; `shown` are
// the files the page then shows, where they are not those given, and
// `zipOnly` leaves their own downloads, checked in the state before, to
// check the zip. Only the comment's state changes an option; the states
// after it make their files with it.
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
    inView: ['#status', '#download'],
    focus: ['status', 'download'],
    async check(page) {
      assert.equal(await page.textContent('#status'), 'Conversion succeeded.');
      // The download is the main action, and looks unlike Convert.
      assert.equal(await page.getAttribute('#convert', 'class'), 'action done');
      const looks = await page.$$eval('#download, #convert', (elements) =>
        elements.map((e) => getComputedStyle(e).backgroundColor));
      assert.notEqual(looks[0], looks[1]);
      assert.equal(await page.isHidden('#notice'), true);
      assert.equal(await page.textContent('#name-source'),
                   'From the file HELLO.bin.');
      // The command that does the same, in the command line's words.
      assert.equal(await page.textContent('#command-line'),
                   'wrap8x HELLO -if HELLO.bin');
      // The file chosen was said too.
      assert.ok(await page.evaluate(() => window.announced.some(
          (a) => a.id === 'chosen' && a.text === 'HELLO.bin, 100 bytes.')));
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
    what: 'a calculator name made from the file\'s name',
    files: () => [['my game v2.bin', support.counting(20)]],
    async check(page) {
      assert.equal(await page.inputValue('#name'), 'MYGAMEV2');
      assert.equal(await page.textContent('#name-warning'), '');
      assert.equal(await page.textContent('#name-source'),
                   'From the file my game v2.bin.');
    },
  },
  {
    what: 'a file name that gives no calculator name',
    files: () => [['2048.bin', support.counting(20)]],
    inView: ['#name', '#name-problem'],
    async check(page) {
      assert.equal(await page.inputValue('#name'), '');
      assert.equal(await page.getAttribute('#name', 'aria-invalid'), 'true');
      assert.equal(await page.textContent('#name-problem'), '"2048" begins ' +
                   'with a digit, and a name on the calculator begins with ' +
                   'a letter: type a name.');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'name');
      assert.equal(await page.textContent('#status'), 'Bad parameters.');
    },
  },
  {
    what: 'a name longer than the file keeps, typed',
    files: () => [['LONG.bin', support.counting(10)]],
    then: (page) => page.fill('#name', 'ABCDEFGHIJKL'),
    inView: ['#name-warning'],
    announce: typedName,
    async check(page) {
      await assertUnderName(page, page.locator('#name'),
                            page.locator('#name-warning'));
      assert.match(await page.textContent('#name-warning'),
                   /^Stored as "ABCDEFGH": /);
      assert.equal((await infoFields(page)).name, 'ABCDEFGH');
      assert.equal(await page.getAttribute('#download', 'download'),
                   'ABCDEFGHIJKL.8xp');
    },
  },
  {
    what: 'a name with a space and a bracket, typed',
    files: () => [['HELLO (1).bin', support.counting(10)]],
    then: (page) => page.fill('#name', 'HELLO (1'),
    inView: ['#name-warning'],
    announce: typedName,
    async check(page) {
      await assertUnderName(page, page.locator('#name'),
                            page.locator('#name-warning'));
      assert.equal(await page.textContent('#name-warning'), 'The space and ' +
                   '"(" cannot be in a name on the calculator.');
      assert.equal((await infoFields(page)).name, 'HELLO (1');
    },
  },
  {
    what: 'a name of letters the calculator has not, and an underscore',
    files: () => [['ECOLE.bin', support.counting(10)]],
    then: (page) => page.fill('#name', '\u00c9COLE_1'),
    inView: ['#name-warning'],
    announce: typedName,
    async check(page) {
      await assertUnderName(page, page.locator('#name'),
                            page.locator('#name-warning'));
      assert.equal(await page.textContent('#name-warning'), '\u00c9 is not a ' +
                   'letter the calculator has. Each "_" is stored as "[", ' +
                   'which the calculator shows as \u03b8: it reads ' +
                   '"\u00c9COLE\u03b81".');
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
    what: 'a program ready as it is, saved under a long name',
    files: () => [['GUESSNUM-final-version (2).8xp', GUESS()]],
    inView: ['[data-notice="variable"]', '#info', '#download'],
    focus: ['notice-title', 'download'],
    async check(page) {
      assert.equal(await page.getAttribute('#notice', 'data-tone'), 'ready');
      assert.equal(await page.textContent('#notice-title'),
                   'Ready for the calculator');
      // Its heading said as a sentence, then what the file is.
      assert.match((await announced(page)).text,
                   /^Ready for the calculator\. It is a program /);
      assert.match(await page.textContent('#notice-next'),
                   /TI-84 Plus \(any model\) as it is/);
      assert.equal(await page.isHidden('#to-options'), true);
      assert.equal(await page.isHidden('#convert'), true);
      assert.equal((await page.innerText('#name-label')).replace(/\s+/g, ' '),
                   'Name of the download');
      assert.deepEqual(await infoFields(page), {
        name: 'GUESSNUM', type: 'Program', archived: 'Archive', version: '1',
        comment: 'Guess the number', payload_length: '1,681 bytes',
      });
      // What it stores comes first; its bytes are the second, smaller thing.
      const order = await page.$$eval('#notice, #info, #download',
          (elements) => elements.map((e) => e.id));
      assert.deepEqual(order, ['notice', 'info', 'download']);
      assert.equal(await page.getAttribute('#download', 'class'),
                   'download secondary');
      assert.equal(await page.getAttribute('#download', 'download'),
                   'GUESSNUM-final-version (2).bin');
      assert.match(await page.textContent('#download'), /^Extract its bytes/);
    },
  },
  {
    what: 'a file whose checksum is wrong, opened at its wrong part',
    files: () => [['BROKEN.8xp', brokenFile()]],
    inView: ['#notice', '#status', '#hex [data-part="checksum"]'],
    // Nothing to download: the focus at the verdict, then the parts.
    focus: ['notice-title', 'summary'],
    async check(page) {
      // Said in words, and what to do, without the sums.
      const said = (await announced(page)).text;
      assert.match(said, /^A damaged variable file\. Its bytes do not add up/);
      assert.doesNotMatch(said, /0x/);
      assert.equal(await page.getAttribute('#notice', 'data-notice'),
                   'damaged');
      assert.equal(await page.getAttribute('#notice', 'data-tone'), 'failed');
      assert.equal(await page.evaluate(
          () => document.getElementById('hex-view').open), true);
      assert.match(await page.textContent('#detail'), /^The checksum is 0x/);
      assert.equal(await page.getAttribute(
          '#hex [data-part="checksum"] [data-check]', 'data-check'), 'wrong');
      assert.equal(await page.getAttribute(
          '#hex [data-part="signature"] [data-check]', 'data-check'), 'right');
    },
  },
  {
    what: 'a file whose data-section length was changed: both lengths marked',
    files: () => [['LENGTH.8xp', changedLength()]],
    inView: ['#notice', '#hex [data-part="data_length"]',
             '#hex [data-part="variable_data_length"]'],
    async check(page) {
      assert.match(await page.textContent('#notice-text'),
                   /The data-section length \(offset 53\) says .* the variable /);
      // One explanation: the notice's, which tells the two apart, and not
      // the detail, which takes the side of the check that failed.
      assert.equal(await page.textContent('#detail'), '');
      assert.equal(await page.isHidden('#detail'), true);
      assert.equal(await page.getAttribute(
          '#hex [data-part="data_length"] [data-check]', 'data-check'),
                   'wrong');
      assert.equal(await page.getAttribute(
          '#hex [data-part="variable_data_length"] [data-check]',
          'data-check'), 'fits');
    },
  },
  {
    what: 'a file cut short, marked where it ends',
    files: () => [['CUT.8xp', GUESS().slice(0, 500)]],
    inView: ['#notice', '#hex [data-part="payload"]'],
    async check(page) {
      assert.equal(await page.getAttribute('#notice', 'data-notice'),
                   'cut_short');
      assert.match(await page.textContent('#detail'),
                   /^The file is cut short: it is 500 bytes long/);
      // Where it ends, and what it lacks after that; nothing before it is
      // marked wrong.
      const marks = await page.$$eval('#hex tbody tr', (rows) => rows.map(
          (row) => [row.getAttribute('data-part'),
                    row.querySelector('[data-check]')
                        ?.getAttribute('data-check') ?? null,
                    row.classList.contains('wrong-row')]));
      assert.deepEqual(marks.slice(-2), [['payload', 'cut', true],
                                         ['checksum', 'missing', true]]);
      assert.ok(marks.slice(0, -2).every(([, check, wrong]) =>
        check !== 'wrong' && !wrong), JSON.stringify(marks));
      assert.equal(await page.textContent(
          '#hex [data-part="payload"] .cut'), 'The file holds 426 of its ' +
                   '1,681 bytes.');
    },
  },
  {
    what: 'a group file, held back',
    files: () => [['GAMES.8xg', GROUP()]],
    inView: ['[data-notice="group"]', '#wrap-anyway'],
    focus: ['notice-title', 'wrap-anyway'],
    async check(page) {
      assert.match((await announced(page)).text,
                   /^A group of 2 variables\. \S/);
      assert.equal(await page.textContent('#notice-title'),
                   'A group of 2 variables');
      assert.equal(await page.isHidden('#download'), true);
      assert.equal(await page.textContent('#status'), '');
    },
  },
  {
    what: 'a zip named like a program, held back',
    files: () => [['GAMES.8xp', text('PK\x03\x04 zipped')]],
    inView: ['[data-notice="archive"]', '#wrap-anyway'],
  },
  {
    what: 'a program\'s source named like a variable file, held back',
    files: () => [['QUAD.8xp', text(':ClrHome\n:Disp "HELLO"\n')]],
    inView: ['[data-notice="source"]', '#wrap-anyway'],
  },
  {
    what: 'the source wrapped anyway',
    files: () => [['QUAD.8xp', text(':ClrHome\n:Disp "HELLO"\n')]],
    then: (page) => page.click('#wrap-anyway'),
    inView: ['#status', '#download'],
    async check(page) {
      // What the file is stays said, its button gone.
      assert.equal(await page.getAttribute('#notice', 'data-notice'),
                   'source');
      assert.equal(await page.isHidden('#wrap-anyway'), true);
      assert.equal(await page.evaluate(() => document.activeElement.id),
                   'status');
    },
  },
  {
    what: 'an empty file, held back',
    files: () => [['MONTECAR.8xp', new Uint8Array(0)]],
    inView: ['[data-notice="empty"]', '#wrap-anyway'],
  },
  {
    what: 'a comment longer than the file keeps',
    files: () => [['NOTE.bin', support.counting(10)]],
    then: (page) => page.fill('#comment', 'c'.repeat(57)),
    async check(page) {
      assert.equal(await page.textContent('#detail'),
                   'The comment keeps its first 42 of 57 bytes.');
      assert.equal((await infoFields(page)).comment, 'c'.repeat(42));
    },
  },
  {
    what: 'a text variable, every byte of it in the look inside',
    files: () => [['NOTES.8xv', NOTES()]],
    then: async (page) => {
      await page.click('#hex-view summary');
      await page.click('#hex [data-part="payload"] [data-role="show-all"]');
    },
    inView: ['#hex [data-part="payload"] .dump'],
    async check(page) {
      const file = NOTES();
      const [payload] = wrap8x.convert({ name: 'N', mode: 'from' }, file)
          .parts.filter((part) => part.name === 'payload');
      assert.equal(payload.size, 315);
      const bytes = file.subarray(payload.offset, payload.offset + 315);
      const dump = await dumpOf(page.locator('#hex [data-part="payload"]'));
      // Eight bytes a line, the last one shorter: every byte once, in hex
      // and beside it as text, printable ASCII as it is and else ".".
      assert.equal(dump.hex.length, Math.ceil(315 / 8));
      assert.deepEqual(
          dump.hex.join(' ').split(' ').map((h) => parseInt(h, 16)),
          Array.from(bytes));
      assert.equal(dump.text.join(''), Array.from(bytes, (b) =>
        (b >= 0x20 && b <= 0x7e ? String.fromCharCode(b) : '.')).join(''));
      assert.deepEqual(dump.text.slice(0, 3),
                       ['Shopping', ' list:.-', ' milk, 2']);
      assert.equal(
          await page.locator('#hex [data-role="show-all"]').count(), 0);
    },
  },
  {
    what: 'three files at once, the failure first',
    files: THREE,
    inView: ['#batch-status', '#download-all', '#results [data-result]'],
    focus: ['batch-status', 'download-all'],
    announce: () => '3 files: 2 made, 1 failed. BROKEN.8xp: ' +
        'A damaged variable file.',
    async check(page) {
      assert.equal(await page.locator('#results [data-result]').count(), 3);
      assert.equal(await page.isHidden('#single-options'), true);
      assert.deepEqual(await page.$$eval('#results .result-file',
          (elements) => elements.map((e) => e.textContent)),
                       ['BROKEN.8xp', 'HELLO.bin', 'GUESS.8xp']);
    },
  },
  {
    what: 'two files more, added to the batch, first',
    files: MORE,
    adds: true,
    shown: () => [...THREE(), ...MORE()],
    inView: ['#batch-status', '#download-all', '#results [data-result]'],
    focus: ['batch-status', 'download-all'],
    announce: () => '5 files: 4 made, 1 failed. BROKEN.8xp: ' +
        'A damaged variable file.',
    async check(page) {
      assert.deepEqual(await page.$$eval('#results .result-file',
          (elements) => elements.map((e) => e.textContent)),
                       ['MORE.bin', 'SAVE.8xv', 'BROKEN.8xp', 'HELLO.bin',
                        'GUESS.8xp']);
      assert.match(await page.textContent('#chosen'), /^5 files, /);
    },
  },
  {
    what: 'a file removed from the batch',
    then: (page) => page.click('#results [aria-label="Remove HELLO.bin"]'),
    shown: () => [...THREE(), ...MORE()]
        .filter(([name]) => name !== 'HELLO.bin'),
    inView: ['#results [aria-label="Remove GUESS.8xp"]'],
    zipOnly: true,
    announce: () => '4 files: 3 made, 1 failed. BROKEN.8xp: ' +
        'A damaged variable file.',
    async check(page) {
      assert.deepEqual(await page.$$eval('#results .result-file',
          (elements) => elements.map((e) => e.textContent)),
                       ['MORE.bin', 'SAVE.8xv', 'BROKEN.8xp', 'GUESS.8xp']);
      // The focus where the file was: at the next one's button.
      assert.equal(await page.evaluate(() => document.activeElement
          .getAttribute('aria-label')), 'Remove GUESS.8xp');
      assert.match(await page.textContent('#chosen'), /^4 files, /);
    },
  },
  {
    what: 'the variable files\' bytes asked for in the zip',
    then: (page) => page.check('#extract-all'),
    shown: () => [...THREE(), ...MORE()]
        .filter(([name]) => name !== 'HELLO.bin'),
    inView: ['#batch-status', '#download-all', '#extract-all'],
    zipOnly: true,
    announce: () => '4 files: 3 made, 1 failed. BROKEN.8xp: ' +
        'A damaged variable file.',
    async check(page) {
      assert.equal(await page.getAttribute('#download-all', 'download'),
                   'calculator files and extracted bytes (3).zip');
    },
  },
  {
    what: 'twenty files: the counts, the zip and the failures first',
    files: () => [
      ...Array.from({ length: 12 }, (_, i) => [`PROG${i + 1}.bin`,
                                               support.counting(10 + i, i)]),
      ['GUESS.8xp', GUESS()], ['DEMO.8xp', GUESS()],
      ['BROKEN.8xp', brokenFile()], ['CUT.8xp', GUESS().slice(0, 300)],
      ['2048.bin', support.counting(5)],
      ['GAMES.8xg', GROUP()], ['photo.png', bytesOf('\x89PNG\r\n\x1a\n....')],
      ['EMPTY.8xp', new Uint8Array(0)],
    ],
    inView: ['#batch-status', '#download-all', '#results [data-result]'],
    announce: () => '20 files: 14 made, 3 failed, 3 not wrapped. BROKEN.8xp: ' +
        'A damaged variable file. CUT.8xp: A file cut short. 2048.bin: Bad ' +
        'parameters.',
    async check(page) {
      const order = await page.$$eval('#results .result-file',
          (elements) => elements.map((e) => e.textContent));
      assert.deepEqual(order.slice(0, 6), ['BROKEN.8xp', 'CUT.8xp', '2048.bin',
                                           'GAMES.8xg', 'photo.png',
                                           'EMPTY.8xp']);
      // A name the file's name cannot give is marked where it can be typed.
      const item = page.locator('#results [data-result]').nth(2);
      assert.equal(await item.locator('[data-role="name"]')
          .getAttribute('aria-invalid'), 'true');
      assert.equal(await item.locator('[data-notice="group"]').count(), 0);
      assert.equal(await page.locator('#results [data-notice="group"] ' +
          '[data-role="wrap-anyway"]').isVisible(), true);
    },
  },
];

// Checks that the focus is at `id` and that the next stop of the Tab key is
// `next`.
async function assertFocus(page, id, next) {
  const focused = () => page.evaluate(() => document.activeElement.id ||
      document.activeElement.tagName.toLowerCase());
  assert.equal(await focused(), id, 'focused');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), next, 'the next Tab stop');
}

// Checks a notice element against the module's notice.
async function assertNotice(element, notice) {
  if (!notice) {
    assert.equal(await element.isHidden(), true, 'no notice');
    return;
  }
  assert.equal(await element.getAttribute('data-notice'), notice.kind);
  const [title, words, next] = await element.locator('p').allTextContents();
  assert.deepEqual({ title, words, next },
                   { title: notice.title, words: notice.text,
                     next: notice.next });
}

// The page's own view of a state: what it shows and announces must be the
// module's for the same arguments, and every download the native wrap8x's.
async function checkResults(page, state, files) {
  const fields = await fieldsOf(page);
  if (files.length === 1) {
    const [[name, input]] = files;
    const options = optionsOfFields(fields, name);
    const expected = wrap8x.convert(options, input);
    await assertNotice(page.locator('#notice'), expected.notice);
    if (await holds(page)) {
      // Nothing is done with a file held back until the user says so.
      assert.equal(expected.notice.hold, true);
      assert.equal(await page.textContent('#status'), '');
      assert.equal(await page.isHidden('#download'), true);
      await announcedAs(page, saidOf(expected, true));
      return;
    }
    assert.equal(await page.textContent('#status'), expected.status, name);
    assert.equal(await page.textContent('#detail'), detailShown(expected),
                 name);
    assert.equal(await page.textContent('#name-warning'),
                 expected.name_warning, name);
    const announcement = await announcedAs(page, state.announce
      ? state.announce(expected) : saidOf(expected));
    if (state.repeat) assert.ok(announcement.emptiedFirst, 'said again');
    if (expected.outcome_word === 'succeeded') {
      assert.deepEqual(await infoFields(page), infoOf(expected.fields));
    }
    support.assertSameAsNative(await result(page), options, input);
    return;
  }
  await announcedAs(page, state.announce());
  // What goes to the calculator: each variable file that reads as it is,
  // each file wrapped as the native wrap8x wraps it; the bytes of the
  // variable files in their place where they were asked for.
  const extracting = await page.isChecked('#extract-all');
  const zipped = {};
  for (const [name, input] of files) {
    const item = page.locator('#results [data-result]', {
      has: page.locator('.result-file', { hasText: new RegExp(
          `^${name.replace(/[.()]/g, '\\$&')}$`) }),
    });
    assert.equal(await item.count(), 1, name);
    const typed = await item.locator('[data-role="name"]').inputValue();
    const direction = wrap8x.isVariableFile(input) ? 'from' : 'to';
    const options = optionsOfFields({ ...fields, name: typed, direction },
                                    name);
    const expected = wrap8x.convert(options, input);
    await assertNotice(item.locator('[data-notice]'), expected.notice);
    if (await item.locator('[data-role="wrap-anyway"]').isVisible()) {
      assert.equal(expected.notice.hold, true, name);
      assert.equal(await item.locator('a[download]').count(), 0, name);
      continue;
    }
    const status = await item.locator('[data-role=status]').textContent();
    let native;
    if (state.zipOnly) {
      // Its own download was checked as the state before this one: here
      // only what the zip takes of it.
      native = support.runNative(support.argumentsFor(options), input);
      assert.equal(status, native.line, name);
    } else {
      const link = item.locator('a[download]');
      const shown = { status, file_name: null };
      if (await link.count()) Object.assign(shown, await save(page, link));
      native = support.assertSameAsNative(
          { ...shown, file_name: shown.name ?? null }, options, input);
    }
    if (native.status === 0) {
      if (direction === 'from' && !extracting) {
        zipped[name] = Buffer.from(input);
      } else {
        zipped[native.fileName] = native.output;
      }
    }
  }
  // The zip holds them, under their names, and nothing else.
  const zip = await save(page, page.locator('#download-all'));
  if (!extracting) {
    assert.equal(zip.name,
                 `calculator files (${Object.keys(zipped).length}).zip`);
  }
  const members = unzipSync(new Uint8Array(zip.output));
  assert.deepEqual(Object.keys(members).sort(), Object.keys(zipped).sort());
  for (const [name, bytes] of Object.entries(members)) {
    assert.ok(Buffer.from(bytes).equals(zipped[name]), name);
  }
}

// A file name for a screenshot: the state's words, in letters and dashes.
const slug = (words) => words.toLowerCase().replace(/[^a-z0-9]+/g, '-')
    .replace(/^-|-$/g, '').slice(0, 48);

// Every state at both sizes, from the server in both colour schemes and
// from file:// in the light one; a screenshot of each from the server, as
// a user sees it then.
for (const [where, schemes] of [['server', SCHEMES], ['file', ['light']]]) {
  test(`each state of the page, from the ${where}, at a desktop's and a ` +
       `phone's size, in ${schemes.join(' and ')}`, async (t) => {
    const shots = path.join(support.SCREENSHOT_DIR, 'states');
    fs.mkdirSync(shots, { recursive: true });
    for (const [size, viewport] of Object.entries(VIEWPORTS)) {
      for (const scheme of schemes) {
        const page = await open(urlOf(where), { viewport, scheme });
        for (const [index, state] of STATES.entries()) {
          await t.test(`${size}, ${scheme}: ${state.what}`, async () => {
            const files = state.files ? state.files() : [];
            // A batch shown takes more files in: it is emptied first, but
            // where the state adds to it.
            if (files.length && !state.adds &&
                await page.isVisible('#remove-all')) {
              await page.click('#remove-all');
            }
            if (files.length) await give(page, files);
            if (state.then) await state.then(page);
            if (where === 'server') {
              await page.screenshot({ path: path.join(shots,
                  `${size}-${scheme}-${String(index).padStart(2, '0')}-` +
                  `${slug(state.what)}.png`) });
            }
            const wanted = [...(state.inView ?? ['#status']),
                            ...(size === 'desktop' ? state.desktopInView ?? []
                                                   : [])];
            assert.deepEqual(await notInView(page, wanted), [], 'in view');
            if (state.focus) await assertFocus(page, ...state.focus);
            if (state.check) await state.check(page);
            const shown = state.shown ? state.shown() : files;
            if (shown.length) await checkResults(page, state, shown);
            assert.deepEqual(await axeViolations(page), []);
          });
        }
        await page.close();
      }
    }
  });
}

test('the fields start at the command line\'s defaults', async () => {
  const page = await open();
  const input = support.counting(100);
  await give(page, [['HELLO.bin', input]]);
  assert.equal(await page.inputValue('#direction'), 'to');
  assert.equal(await page.inputValue('#name'), 'HELLO');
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
  // The name made from the file's name again, for a program now.
  const defaults = fieldsFor({ name: 'KEPT' });
  assert.deepEqual(await fieldsOf(page), defaults);
  support.assertSameAsNative(await result(page), optionsOfFields(defaults),
                             input);
  // What was kept is gone: a new visit starts at the defaults.
  await page.close();
  page = await open(`${origin}/`, { keepOptions: true });
  assert.deepEqual(await fieldsOf(page), { ...defaults, name: '' });
  await page.close();
});

test('the hints give the sizes as the module does', async () => {
  const page = await open();
  const hint = async (id) => (await page.innerText(id)).replace(/\s+/g, ' ');
  assert.match(await hint('#name-hint'), new RegExp(
      `^Up to ${core.limits.name_size} capital letters and digits`));
  await page.selectOption('#type', 'appv');
  assert.match(await hint('#name-hint'), new RegExp(
      `^Up to ${core.limits.name_size} letters and digits, .* small letters`));
  assert.match(await hint('#comment-hint'),
               new RegExp(`first ${core.limits.comment_size} bytes`));
  await page.close();
});

test('a calculator name by default: a program\'s in capitals, an ' +
     'application variable\'s as it is', async () => {
  const page = await open();
  const cases = [
    ['big65k.bin', 'prgm', 'BIG65K', ''],
    ['my game v2.bin', 'prgm', 'MYGAMEV2', ''],
    ['stra\u00dfe_1.bin', 'prgm', 'STRASSE1', ''],
    ['\u00c9cole.bin', 'prgm', 'COLE', ''],
    ['averyverylongname.bin', 'protprgm', 'AVERYVER', ''],
    ['9lives.bin', 'prgm', '',
     '"9LIVES" begins with a digit, and a name on the calculator begins ' +
     'with a letter: type a name.'],
    ['---.bin', 'prgm', '',
     '"---" has no letter or digit that a name on the calculator can ' +
     'hold: type a name.'],
    ['textures.bin', 'appv', 'textures', ''],
    ['Oiram PK.bin', 'appv', 'OiramPK', ''],
  ];
  for (const [fileName, type, name, problem] of cases) {
    await page.selectOption('#type', type);
    const input = support.counting(7);
    await give(page, [[fileName, input]]);
    assert.equal(await page.inputValue('#name'), name, fileName);
    assert.equal(await page.textContent('#name-source'),
                 `From the file ${fileName}.`);
    assert.equal(await page.isVisible('#name-problem'), problem !== '');
    if (problem) {
      assert.equal(await page.textContent('#name-problem'), problem);
      assert.equal(await page.getAttribute('#name', 'aria-invalid'), 'true');
    } else {
      // No warning for the name made: the calculator takes it as it is.
      assert.equal(await page.textContent('#name-warning'), '', fileName);
      support.assertSameAsNative(await result(page), optionsOfFields(
          await fieldsOf(page), fileName), input);
    }
  }
  // The type changed: the name made again, while it is the one made.
  await give(page, [['Tiles.bin', support.counting(3)]]);
  assert.equal(await page.inputValue('#name'), 'Tiles');
  await page.selectOption('#type', 'prgm');
  assert.equal(await page.inputValue('#name'), 'TILES');
  // A program's small letters are warned of, and a typed name is kept.
  await page.fill('#name', 'Tiles');
  assert.match(await page.textContent('#name-warning'),
               /^A program whose name has small letters \(i, l, e and s\)/);
  await page.selectOption('#type', 'appv');
  assert.equal(await page.inputValue('#name'), 'Tiles');
  assert.equal(await page.textContent('#name-warning'), '');
  await page.close();
});

test('each kind of file is said before anything is done with it, and ' +
     'wrapped only when asked, as the command line wraps it', async () => {
  const page = await open();
  const kinds = [
    ['empty', 'EMPTY.8xp', new Uint8Array(0)],
    ['other_model', 'START.83p', text('**TI83**\x1a\n\0 program')],
    ['group', 'GAMES.8xg', GROUP()],
    ['other_type', 'PIC1.8xi', support.nativeFile(
        { name: 'P' }, support.counting(10)).map((b, i) => (i === 59 ? 7 : b))],
    ['flash', 'APP.8ek', text('**TIFL**\x01\x02 app')],
    ['archive', 'games.zip', text('PK\x03\x04 packed')],
    ['image', 'screen.png', bytesOf('\x89PNG\r\n\x1a\n pixels')],
    ['image', 'photo.jpg', new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2])],
    ['image', 'anim.gif', text('GIF89a frames')],
    ['document', 'listing.pdf', text('%PDF-1.7 pages')],
    ['source', 'TICKTOE.txt.8xp', text('\ufeff"Tic Tac Toe\nClrHome\n')],
    ['misnamed', 'PROG.8xp', new Uint8Array([0, 0xc9, 1, 2])],
  ];
  for (const [kind, fileName, input] of kinds) {
    await give(page, [[fileName, input]]);
    const expected = wrap8x.convert({ name: 'X', inputName: fileName }, input);
    assert.equal(expected.notice.kind, kind, fileName);
    await assertNotice(page.locator('#notice'), expected.notice);
    assert.equal(await page.getAttribute('#notice', 'data-tone'), 'held');
    assert.equal(await page.isHidden('#download'), true, fileName);
    assert.equal(await page.textContent('#status'), '', fileName);
    await page.click('#wrap-anyway');
    const fields = await fieldsOf(page);
    assert.equal(fields.direction, 'to');
    support.assertSameAsNative(await result(page),
                               optionsOfFields(fields, fileName), input);
  }
  assert.deepEqual(await axeViolations(page), []);
  await page.close();
});

test('each case that the page can say gives on the page what it must',
     async (t) => {
       const page = await open();
       for (const c of support.cases().cases.filter(pageCanSay)) {
         await t.test(c.what, async () => {
           const file = c.options.inputName ??
               (c.options.mode === 'from' ? 'INPUT.8xp' : 'INPUT.bin');
           await give(page, [[file, c.input]]);
           await fill(page, fieldsFor(c.options));
           const shown = await result(page);
           assert.equal(shown.status, c.result.status);
           if (c.result.status === 'Conversion succeeded.') {
             assert.equal(shown.file_name, c.result.file_name);
             assert.ok(Buffer.from(shown.output).equals(Buffer.from(c.output)),
                       `${shown.output.length} bytes against ${c.output.length}`);
           } else {
             assert.equal(shown.file_name, null);
           }
           // The words the case gives, or else the module's.
           const said = wrap8x.convert(
               optionsOfFields(fieldsFor(c.options), file), c.input);
           assert.equal(await page.textContent('#detail'),
                        detailShown({ ...said,
                                      detail: c.result.detail ?? said.detail }));
           assert.equal(await page.textContent('#name-warning'),
                        c.result.name_warning);
           if (c.result.notice) {
             assert.equal(await page.getAttribute('#notice', 'data-notice'),
                          c.result.notice);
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
    name: 'MY_VAR', type: 'Application variable', archived: 'Archive',
    version: '255', comment: 'Saved game', payload_length: '1,234 bytes',
  });
  await page.fill('#name', 'OTHER');
  const renamed = await result(page);
  support.assertSameAsNative(renamed, { name: 'OTHER', mode: 'from' }, file);
  assert.equal(renamed.file_name, 'OTHER.bin');
  // Quietly, but for a status line that changes.
  await page.fill('#name', '');
  await announcedAs(page, 'Bad parameters. No name was given: the ' +
                    'extracted file is named after it.');
  await page.close();
});

test('the switch forces the other direction, and every change converts ' +
     'again at once', async () => {
  const page = await open();
  // A raw file extracted: not a variable file.
  await convertAndCompare(page, 'RAW.bin', support.counting(50),
                          fieldsFor({ name: 'RAW', mode: 'from' }));
  assert.equal(await page.textContent('#status'), 'Conversion failed.');
  assert.equal(await page.getAttribute('#notice', 'data-notice'),
               'not_variable');
  assert.match(await page.textContent('#detail'),
               /^This is not a variable file: it begins with "\\x00\\x01/);
  // A variable file wrapped again, as a payload, as each option changes,
  // with nothing to press.
  const file = support.nativeFile({ name: 'A' }, support.counting(20));
  await give(page, [['A.8xp', file]]);
  assert.equal(await page.inputValue('#direction'), 'from');
  await page.selectOption('#direction', 'to');
  assert.equal(await page.inputValue('#name'), 'A');
  for (const [field, value] of [['#type', 'prgm'], ['#mem', 'arc'],
                                ['#version', '3'], ['#comment', 'again'],
                                ['#name', 'AGAIN']]) {
    if (field === '#type' || field === '#mem') {
      await page.selectOption(field, value);
    } else {
      await page.fill(field, value);
    }
    assert.equal(await page.isVisible('#download'), true, field);
    support.assertSameAsNative(await result(page), optionsOfFields(
        await fieldsOf(page), 'A.8xp'), file);
  }
  const shown = await result(page);
  // A file's own bytes are what the largest payload leaves of the buffer.
  assert.equal(shown.output.length,
               file.length + core.limits.buffer_capacity -
                   core.limits.max_payload);
  assert.equal(await page.textContent('#command-line'),
               'wrap8x AGAIN -if A.8xp -type prgm -mem arc -version 3 ' +
               '-comment again');
  await page.close();
});

test('words for people: the options as they are called, the calculators ' +
     'named, the command line\'s spelling in its own line', async () => {
  const page = await open();
  const texts = (id) => page.$$eval(`#${id} option`,
      (options) => options.map((o) => [o.value, o.textContent]));
  for (const option of ['type', 'mem']) {
    const offered = await texts(option);
    assert.deepEqual(offered.map(([value]) => value).sort(),
                     [...optionOf(option).keywords].sort());
    for (const [value, words] of offered) {
      assert.equal(words, WORDS[option][value]);
    }
  }
  assert.deepEqual(await texts('direction'), [['to', WORDS.mode.to],
                                              ['from', WORDS.mode.from]]);
  assert.match(await page.textContent('header'),
               /TI-83 Plus and TI-84 Plus \(all models\)/);
  await page.selectOption('#type', 'prgm');
  await page.selectOption('#mem', 'arc');
  await give(page, [['my prog.bin', support.counting(5)]]);
  assert.equal(await page.textContent('#command-line'),
               "wrap8x MYPROG -if 'my prog.bin' -type prgm -mem arc");
  // The command line's words are in that line, and in the look inside's
  // values, and nowhere else the user reads.
  const read = await page.evaluate(() => {
    const copy = document.body.cloneNode(true);
    copy.querySelectorAll('#command, #hex-view, select, script')
        .forEach((e) => e.remove());
    return copy.innerText;
  });
  assert.doesNotMatch(read, /\b(prgm|protprgm|appv|arc)\b|\((to|from)\)/);
  await page.close();
});

test('the byte table stays readable on a phone and at 400% zoom', async () => {
  // At 400% a desktop's window is a quarter as wide and high.
  for (const viewport of [VIEWPORTS.phone, { width: 320, height: 200 }]) {
    const page = await open(`${origin}/`, { viewport });
    await give(page, [['BROKEN.8xp', brokenFile()]]);
    const widths = await page.$$eval('#hex tbody tr', (rows) => rows.map(
        (row) => [row.getBoundingClientRect().width,
                  row.querySelector('td.bytes').getBoundingClientRect().width]));
    for (const [row, bytes] of widths) {
      assert.ok(bytes >= row * 0.8, `bytes ${bytes} of a row ${row} wide`);
    }
    const scroll = await page.evaluate(() =>
      document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.equal(scroll, 0);
    assert.deepEqual(await notInView(page, ['#hex [data-part="checksum"]']), []);
    assert.deepEqual(await axeViolations(page), []);
    await page.close();
  }
});

test('every real file, said and converted as the native wrap8x does',
     async (t) => {
       const page = await open();
       await support.walkCorpus(t, async (entry, input, c) => {
         await give(page, [[entry.file, input]]);
         const base = entry.file.replace(/\.[^.]*$/, '');
         const direction = await page.inputValue('#direction');
         assert.equal(direction, entry.signature_ok === 'yes' ? 'from' : 'to',
                      entry.file);
         assert.equal(await page.getAttribute('#notice', 'data-notice'),
                      c.result.notice, entry.file);
         if (await holds(page)) {
           // Wrapped when asked, and extracted when asked, as the program
           // does each.
           await page.click('#wrap-anyway');
           support.assertSameAsNative(await result(page), optionsOfFields(
               await fieldsOf(page), entry.file), input);
           await page.selectOption('#direction', 'from');
           await page.fill('#name', base);
           support.assertSameAsNative(await result(page),
                                      { name: base, mode: 'from' }, input);
           return false;
         }
         if (direction !== 'from') return false;
         const shown = await result(page);
         assert.equal(shown.status, c.result.status, entry.file);
         // What the page shows of the file is what the module says.
         const module = wrap8x.convert({ name: base, mode: 'from' }, input);
         assert.equal(await page.textContent('#detail'), detailShown(module));
         assert.equal(await page.locator('#hex [data-part]').count(),
                      module.parts.length, entry.file);
         if (c.result.fields === null) {
           assert.equal(await page.isHidden('#info'), true, entry.file);
           return false;
         }
         assert.equal(shown.file_name, `${base}.bin`);
         assert.ok(Buffer.from(shown.output).equals(Buffer.from(c.output)),
                   entry.file);
         assert.deepEqual(await infoFields(page), infoOf(c.result.fields),
                          entry.file);
         return true;
       });
       await page.close();
     });

test('the look inside a file: each part where the file has it, with its ' +
     'bytes and the checks marked', async () => {
  const page = await open();
  const file = GUESS();
  await give(page, [['GUESS.8xp', file]]);
  // A file that reads opens it only when asked.
  assert.equal(await page.evaluate(
      () => document.getElementById('hex-view').open), false);
  await page.click('#hex-view summary');
  // A long part shows its first lines, and the rest when asked.
  const more = page.locator('#hex [data-role="show-all"]');
  assert.deepEqual(await more.allTextContents(), ['Show all 1,681 bytes']);
  assert.equal(await page.locator('#hex [data-part="payload"] .dump-hex')
      .textContent().then((hex) => hex.split('\n').length), 8);
  await more.click();
  const rows = await page.$$eval('#hex tbody tr', (trs) => trs.map((tr) => ({
    part: tr.getAttribute('data-part'),
    offset: tr.cells[0].textContent,
    label: tr.querySelector('th').textContent,
    bytes: (tr.querySelector('.dump-hex') ?? tr.querySelector('.value'))
        .textContent.replace(/\n/g, ' '),
    check: tr.querySelector('[data-check]')?.getAttribute('data-check') ?? null,
  })));
  const parts = wrap8x.convert({ name: 'GUESS', mode: 'from' }, file).parts;
  assert.deepEqual(rows.map((row) => row.part), parts.map((p) => p.name));
  const hex = (bytes) => Array.from(bytes, (b) =>
    b.toString(16).toUpperCase().padStart(2, '0')).join(' ');
  for (const [i, part] of parts.entries()) {
    const row = rows[i];
    assert.equal(row.offset,
                 `${part.offset} (0x${part.offset.toString(16).toUpperCase()})`);
    assert.ok(row.label.startsWith(part.label), row.label);
    // The bytes shown are the file's own at that offset, all of them.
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

test('files dropped anywhere on the page are taken, one or three, and ' +
     'more join the three', async () => {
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
       await checkResults(page, { announce: () => '3 files: 3 made.' },
                          three);
       // The one file's result is gone, and each file has its own.
       assert.equal(await page.isHidden('#download'), true);
       assert.equal(await page.locator('#results [data-result]').count(), 3);
       // Dropped on the batch: one more in it, and the one given again
       // counted once.
       const four = [...three, ['FOUR.bin', support.counting(4)]];
       await dropOn(page, [four[3], three[0]]);
       await checkResults(page, { announce: () => '4 files: 4 made.' }, four);
       assert.equal(await page.locator('#results [data-result]').count(), 4);
       await page.close();
     });

test('a file dropped while the module starts is taken once it is ready',
     async () => {
       const page = await context.newPage();
       page.on('pageerror', (error) => problems.push(error.message));
       // The module starts only once a file has been dropped, after the
       // page has seen that drop: however slow the machine, the file comes
       // before the module is ready.
       await page.addInitScript(() => {
         let made;
         const dropped = new Promise((resolve) => {
           window.addEventListener('drop', () => setTimeout(resolve),
                                   { once: true });
         });
         Object.defineProperty(window, 'createWrap8x', {
           configurable: true,
           set: (value) => { made = value; },
           get: () => () => dropped.then(() => made()),
         });
       });
       await page.goto(`${origin}/`);
       await page.waitForFunction(() => document.readyState === 'complete');
       assert.equal(await page.getAttribute('body', 'data-ready'), null,
                    'dropped before the module is ready');
       const file = support.nativeFile({ name: 'EARLY', type: 'prgm' },
                                       support.counting(12));
       await dropOn(page, [['EARLY.8xp', file]]);
       assert.equal(page.url(), `${origin}/`, 'the page is still the page');
       await page.waitForSelector('body[data-ready="true"]');
       support.assertSameAsNative(await result(page),
                                  { name: 'EARLY', mode: 'from' }, file);
       await page.close();
     });

test('several files: each name edited beside its result, each failure ' +
     'looked inside, each file held back wrapped when asked', async () => {
  const page = await open();
  const hello = support.counting(33);
  const group = GROUP();
  await give(page, [['HELLO.bin', hello], ['BROKEN.8xp', brokenFile()],
                    ['GAMES.8xg', group]]);
  assert.equal(await page.textContent('#batch-status'),
               '3 files: 1 made, 1 failed, 1 not wrapped.');
  const item = (name) => page.locator('#results [data-result]', {
    has: page.locator('.result-file', { hasText: name }) });
  // A name typed converts that file again, and the zip with it.
  await item('HELLO.bin').locator('[data-role="name"]').fill('WORLD');
  const renamed = await save(page, item('HELLO.bin').locator('a[download]'));
  assert.equal(renamed.name, 'WORLD.8xp');
  support.assertSameAsNative({ status: 'Conversion succeeded.',
    file_name: renamed.name, output: renamed.output },
                             { name: 'WORLD', inputName: 'HELLO.bin' }, hello);
  const zip = unzipSync(new Uint8Array(
      (await save(page, page.locator('#download-all'))).output));
  assert.deepEqual(Object.keys(zip), ['WORLD.8xp']);
  // A failure's look inside, at its wrong part.
  const broken = item('BROKEN.8xp');
  assert.equal(await broken.locator('[data-notice]').getAttribute(
      'data-notice'), 'damaged');
  await broken.locator('summary').click();
  assert.equal(await broken.locator('[data-part="checksum"] [data-check]')
      .getAttribute('data-check'), 'wrong');
  // The group, wrapped as the command line wraps it.
  await item('GAMES.8xg').locator('[data-role="wrap-anyway"]').click();
  assert.equal(await page.evaluate(() => document.activeElement
      .getAttribute('data-role')), 'status');
  const wrapped = await save(page, item('GAMES.8xg').locator('a[download]'));
  support.assertSameAsNative({ status: 'Conversion succeeded.',
    file_name: wrapped.name, output: wrapped.output },
                             { name: 'GAMES', inputName: 'GAMES.8xg' }, group);
  assert.equal(await page.textContent('#batch-status'),
               '3 files: 2 made, 1 failed.');
  // The order stays as it was: what was first is where it was.
  assert.deepEqual(await page.$$eval('#results .result-file',
      (elements) => elements.map((e) => e.textContent)),
                   ['BROKEN.8xp', 'GAMES.8xg', 'HELLO.bin']);
  assert.deepEqual(await axeViolations(page), []);
  await page.close();
});

test('a name typed letter by letter is said at most twice: its warning ' +
     'once the typing pauses, then the result once the field is left',
     async () => {
       // The clock is the browser's: a browser of its own.
       const browser = await launch({ serviceWorkers: 'block' });
       try {
         for (const viewport of Object.values(VIEWPORTS)) {
           await typeAName(await open(`${origin}/`,
                                      { viewport, clock: true, browser }));
         }
       } finally {
         await browser.close();
       }
     });

// Types names letter by letter on `page`, whose clock the test moves, and
// checks what is said of them.
async function typeAName(page) {
  const said = () => page.evaluate(() => window.announced
      .filter((a) => a.id === 'announcer' && a.text !== '')
      .map((a) => a.text));
  const forget = () => page.evaluate(() => { window.announced = []; });
  await give(page, [['HELLO.bin', support.counting(10)]]);
  await page.clock.runFor(500);
  // A user's typing: a key each 300 ms, every result shown at once.
  const typeSlowly = async (word, before = '') => {
    for (const [i, key] of [...word].entries()) {
      await page.keyboard.type(key);
      const expected = wrap8x.convert(
          { name: before + word.slice(0, i + 1), inputName: 'HELLO.bin' },
          support.counting(10));
      assert.equal(await page.textContent('#name-warning'),
                   expected.name_warning);
      await page.clock.runFor(300);
    }
  };
  const warning = wrap8x.convert({ name: 'greet' },
                                 support.counting(10)).name_warning;
  assert.match(warning, /small letters/);
  // From an empty name, refused: the warning once the typing pauses,
  // then the result, new, once the field is left.
  await page.fill('#name', '');
  await page.clock.runFor(2000);
  await page.focus('#name');
  await forget();
  await typeSlowly('greet');
  await page.clock.runFor(1200);
  assert.deepEqual(await said(), [warning]);
  await page.keyboard.press('Tab');
  await page.clock.runFor(500);
  assert.deepEqual(await said(), [warning, 'Conversion succeeded.']);
  // A name that made a file already: its new warning alone.
  await forget();
  await page.focus('#name');
  await page.keyboard.press('End');
  await typeSlowly('s', 'greet');
  await page.clock.runFor(1200);
  await page.keyboard.press('Tab');
  await page.clock.runFor(500);
  assert.deepEqual(await said(), [wrap8x.convert(
      { name: 'greets' }, support.counting(10)).name_warning]);
  await page.close();
}

test('a name\'s warning is right under its box, for one file and in a ' +
     'batch, on a phone too', async () => {
  for (const [viewport, scheme] of [[VIEWPORTS.desktop, 'light'],
                                    [VIEWPORTS.phone, 'dark']]) {
    const page = await open(`${origin}/`, { viewport, scheme });
    await give(page, [['GAME.bin', support.counting(10)]]);
    await page.fill('#name', 'Game');
    await assertUnderName(page, page.locator('#name'),
                          page.locator('#name-warning'));
    await give(page, [['GAME.bin', support.counting(10)],
                      ['TETRIS.bin', support.counting(20)]]);
    const item = page.locator('#results [data-result]').first();
    await item.locator('[data-role="name"]').fill('Game');
    assert.match(await item.locator('[data-role="name-warning"]').textContent(),
                 /small letters/);
    await assertUnderName(page, item.locator('[data-role="name"]'),
                          item.locator('[data-role="name-warning"]'));
    assert.deepEqual(await axeViolations(page), []);
    await page.close();
  }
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

  // The drop area is the first stop, after the install button where the
  // browser offers it, and Enter or Space opens the file chooser (each on a
  // page of its own: a page opens one at a time).
  for (const key of ['Space', 'Enter']) {
    const keyed = key === 'Enter' ? page : await open();
    // Listening before any key is pressed: playwright takes over the
    // page's file chooser only once it has been asked to.
    const chooser = keyed.waitForEvent('filechooser');
    await keyed.keyboard.press('Tab');
    // The browser's offer comes once it has read the manifest, any time.
    if (await keyed.evaluate(() => document.activeElement.id) === 'install') {
      await keyed.keyboard.press('Tab');
    }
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
  // Enter in a field converts, as Convert does, and says so again: the
  // live region emptied, then filled (once the last result has been said).
  await announced(page);
  await page.evaluate(() => { window.announced = []; });
  await page.focus('#version');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.announced.some(
      (a) => a.id === 'announcer' && a.text !== ''));
  const log = await page.evaluate(() => window.announced
      .filter((a) => a.id === 'announcer').map((a) => a.text));
  assert.deepEqual(log, ['', 'Conversion succeeded.']);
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

test('no script that the page needs blocks its first render', async () => {
  const page = await open();
  const scripts = await page.$$eval('script[src]', (elements) =>
    elements.map((e) => [e.getAttribute('src'), e.defer || e.async]));
  assert.deepEqual(scripts, [['wrap8x.js', true], ['zip.js', true],
                             ['page.js', true]]);
  // As the browser itself tells them: not one of them held the first paint.
  const statuses = await page.evaluate(() => performance
      .getEntriesByType('resource')
      .filter((entry) => entry.initiatorType === 'script')
      .map((entry) => [new URL(entry.name).pathname, entry.renderBlockingStatus]));
  assert.deepEqual(statuses.sort(), [['/page.js', 'non-blocking'],
                                     ['/wrap8x.js', 'non-blocking'],
                                     ['/zip.js', 'non-blocking']]);
  await page.close();
});

test('after one visit over http the page opens and converts offline, and ' +
     'can be installed; from file:// it needs no worker', async () => {
  // With its HTTP cache, from which the worker takes what the page loaded.
  const browser = await launch({ serviceWorkers: 'allow', route: false });
  try {
    const first = served.length;
    let page = await open(`${origin}/`, { browser });
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    // The worker kept what the page had loaded: no file came twice.
    const times = {};
    for (const request of served.slice(first)) {
      times[request] = (times[request] ?? 0) + 1;
    }
    for (const file of ['/', '/page.css', '/page.js', '/wrap8x.js', '/zip.js',
                        '/manifest.webmanifest']) {
      assert.equal(times[file], 1, `${file}: ${JSON.stringify(times)}`);
    }
    assert.equal(times['/index.html'], undefined, JSON.stringify(times));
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

test('the install button shows only where the browser offers to install ' +
     'the page', async () => {
  // From disk the page has no manifest, and no browser offers it.
  const local = await open(fileUrl());
  assert.equal(await local.isHidden('#install'), true);
  await local.close();
  const shots = path.join(support.SCREENSHOT_DIR, 'states');
  fs.mkdirSync(shots, { recursive: true });
  for (const [size, viewport] of Object.entries(VIEWPORTS)) {
    for (const scheme of SCHEMES) {
      const page = await open(`${origin}/`, { viewport, scheme });
      // Headless Chromium offers it over http, once it has looked at the
      // manifest, which may be after the module has started: the button
      // shows then. The page keeps the latest offer, so the offer made here
      // again, with a prompt() that tells it was called, comes after the
      // browser's own, which would otherwise take its place.
      await page.waitForSelector('#install', { state: 'visible' });
      const kept = await page.evaluate(() => {
        const offer = new Event('beforeinstallprompt', { cancelable: true });
        offer.prompt = () => { window.prompted = true; };
        window.dispatchEvent(offer);
        return offer.defaultPrevented;
      });
      assert.equal(kept, true, 'the offer kept for the button');
      assert.deepEqual(await notInView(page, ['#install']), []);
      await page.screenshot({
        path: path.join(shots, `${size}-${scheme}-install-offered.png`) });
      assert.deepEqual(await axeViolations(page), []);
      await page.click('#install');
      assert.equal(await page.evaluate(() => window.prompted), true);
      assert.equal(await page.isHidden('#install'), true);
      await page.close();
    }
  }
});

test('screenshots: desktop, phone, several files and the look inside',
     async () => {
       fs.mkdirSync(support.SCREENSHOT_DIR, { recursive: true });
       // A program made with options chosen, at each size; a variable file
       // that is ready as it is.
       const options = async (page) => {
         await page.selectOption('#type', 'prgm');
         await page.selectOption('#mem', 'arc');
         await page.fill('#version', '1');
         await page.fill('#comment', 'Guess the number');
       };
       const several = () => [
         ['HELLO.bin', support.counting(100)], ['GUESS.8xp', GUESS()],
         ['SCORES.bin', support.counting(64, 9)], ['BROKEN.8xp', brokenFile()],
         ['QUAD.8xp', text(':ClrHome\n:Disp "HELLO"\n')]];
       const shots = [
         ['desktop', VIEWPORTS.desktop, options,
          [['guessnum.bin', support.counting(1681, 3)]]],
         ['phone', VIEWPORTS.phone, null, [['GUESS.8xp', GUESS()]]],
         ['several', VIEWPORTS.desktop, null, several()],
         // Tall enough for the whole table in the result's column.
         ['hex', { width: 1280, height: 1600 }, null, [['GUESS.8xp', GUESS()]]],
         ['desktop-dark', VIEWPORTS.desktop, options,
          [['guessnum.bin', support.counting(1681, 3)]], 'dark'],
         ['phone-dark', VIEWPORTS.phone, null, [['GUESS.8xp', GUESS()]], 'dark'],
       ];
       for (const [name, viewport, prepare, files, scheme] of shots) {
         const page = await open(`${origin}/`, { viewport, scheme });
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

test('the page\'s own policy lets it reach no server, its own included, ' +
     'from http and file', async () => {
  const page = await open();
  const policy = Object.fromEntries((await page.getAttribute(
      'meta[http-equiv="Content-Security-Policy"]', 'content'))
      .split(';').map((directive) => directive.trim().split(/\s+/))
      .map(([name, ...sources]) => [name, sources]));
  // Nothing to send with: no connection but to data: (the module), no
  // image but from data: (the icon), and nothing else but the page's own
  // files; every other kind of request falls back to 'none'.
  assert.deepEqual(policy['default-src'], ["'none'"]);
  assert.deepEqual(policy['connect-src'], ['data:']);
  assert.deepEqual(policy['img-src'], ['data:']);
  for (const name of ['font-src', 'media-src', 'frame-src', 'object-src',
                      'child-src', 'prefetch-src']) {
    assert.equal(policy[name], undefined, name);
  }
  assert.deepEqual(policy['form-action'], ["'none'"]);
  await page.close();
  for (const url of [`${origin}/`, fileUrl()]) {
    const tried = await open(url);
    const before = problems.length;
    // Each way a page sends something: refused before it leaves, even to
    // the server the page came from.
    const outcomes = await tried.evaluate(async (to) => {
      const image = new Image();
      const loaded = new Promise((resolve) => {
        image.onload = () => resolve('sent');
        image.onerror = () => resolve('refused');
      });
      image.src = `${to}/probe-image?leak=1`;
      return {
        fetch: await fetch(`${to}/probe-fetch?leak=1`)
            .then(() => 'sent', () => 'refused'),
        image: await loaded,
        beacon: (() => {
          try {
            return navigator.sendBeacon(`${to}/probe-beacon`, 'leak')
              ? 'queued' : 'refused';
          } catch (error) {
            return 'refused';
          }
        })(),
      };
    }, origin);
    assert.equal(outcomes.fetch, 'refused', url);
    assert.equal(outcomes.image, 'refused', url);
    assert.ok(problems.slice(before).some((p) => /Content Security Policy/.test(p)),
              problems.slice(before).join('\n'));
    problems.splice(before);
    await tried.close();
  }
  // Whatever the beacon said, nothing reached the server.
  assert.deepEqual(served.filter((request) => request.includes('probe')), []);
});

test('no request left 127.0.0.1, and the page reported no error', () => {
  assert.deepEqual(leaving, []);
  const outside = requests.filter((url) => !url.startsWith(`${origin}/`) &&
      !/^(file|data|blob):/.test(url));
  assert.deepEqual(outside, []);
  // The page fetches its own files and nothing else.
  const paths = new Set(served);
  assert.deepEqual([...paths].sort(), [
    '/', '/manifest.webmanifest', '/page.css', '/page.js', '/sw.js',
    '/wrap8x.js', '/zip.js']);
  assert.deepEqual(problems, []);
});
