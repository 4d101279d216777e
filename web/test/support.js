// What the module tests and the page tests share: where the built page, the
// native var8x and the corpus are, running the native var8x, and the table
// of conversions that both compare with it.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Set by ctest (web/CMakeLists.txt); the defaults are the web preset's.
const SOURCE_DIR = path.resolve(__dirname, '..', '..');
const PAGE_DIR = process.env.VAR8X_PAGE_DIR ||
    path.join(SOURCE_DIR, 'build-web', 'web');
const NATIVE = process.env.VAR8X_NATIVE ||
    path.join(SOURCE_DIR, 'build-web', 'native', 'var8x');
const CORPUS_DIR = process.env.VAR8X_CORPUS_DIR ||
    path.join(SOURCE_DIR, '..', 'shared', 'corpus', 'real');
const CHROMIUM = process.env.VAR8X_CHROMIUM || '/usr/bin/chromium';
const SCREENSHOT_DIR = process.env.VAR8X_SCREENSHOT_DIR ||
    path.join(SOURCE_DIR, 'build-web', 'screenshots');

function requireFile(file, what) {
  assert.ok(fs.existsSync(file),
            `${what} is missing at ${file}: build the web preset first ` +
            '(cmake --workflow --preset web)');
}

// The module, as the page loads it: var8x.js from the page's folder.
async function loadModule() {
  requireFile(path.join(PAGE_DIR, 'var8x.js'), 'the page');
  const createVar8x = require(path.join(PAGE_DIR, 'var8x.js'));
  return createVar8x();
}

// The order in which var8x_convert() puts the option texts after the name.
const OPTIONS = ['type', 'mem', 'version', 'comment', 'mode'];

// The command line that var8x_convert() runs for these option texts.
function argumentsFor(options) {
  const args = [];
  if (options.name !== null && options.name !== undefined) {
    args.push(options.name);
  }
  for (const option of OPTIONS) {
    const value = options[option];
    if (value !== null && value !== undefined) args.push(`-${option}`, value);
  }
  return args;
}

const INPUT_FILE = 'input.raw';

// Runs the native var8x with these arguments, reading `input` through -if
// (which changes neither validity nor the derived output name), in a
// scratch directory. Returns its exit status, status line (without the
// newline), and the one file it wrote, if any.
function runNative(args, input) {
  requireFile(NATIVE, 'the native var8x');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'var8x-web-'));
  try {
    fs.writeFileSync(path.join(dir, INPUT_FILE), input);
    const run = spawnSync(NATIVE, [...args, '-if', INPUT_FILE],
                          { cwd: dir, encoding: 'buffer' });
    assert.equal(run.error, undefined, String(run.error));
    const out = run.stdout.toString('utf8');
    const err = run.stderr.toString('utf8');
    assert.equal((out + err).split('\n').length, 2,
                 `one status line: ${JSON.stringify(out + err)}`);
    const written = fs.readdirSync(dir).filter((f) => f !== INPUT_FILE);
    assert.ok(written.length <= 1, `files written: ${written}`);
    return {
      status: run.status,
      line: (out + err).replace(/\n$/, ''),
      stdout: out,
      fileName: written.length ? written[0] : null,
      output: written.length ? fs.readFileSync(path.join(dir, written[0]))
                             : null,
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// n bytes counting up from `first`, wrapping at 256.
function counting(n, first = 0) {
  const bytes = new Uint8Array(n);
  for (let i = 0; i < n; ++i) bytes[i] = (first + i) & 0xff;
  return bytes;
}

// Checks that a conversion ({ outcome, status, output, fileName }, from the
// module or the page) is what the native var8x does with the same texts.
function assertSameAsNative(result, options, input) {
  const native = runNative(argumentsFor(options), input);
  const label = JSON.stringify(argumentsFor(options));
  assert.equal(result.status, native.line, `status line of ${label}`);
  if (native.status === 0) {
    assert.equal(native.stdout, `${native.line}\n`, 'success on stdout');
    assert.equal(result.fileName, native.fileName, `file name of ${label}`);
    assert.ok(Buffer.from(result.output).equals(native.output),
              `bytes of ${label}: ${result.output.length} against ` +
              `${native.output.length}`);
  } else {
    assert.equal(native.status, 1);
    assert.equal(native.fileName, null);
  }
  return native;
}

// A variable file that the native var8x makes from these texts.
function nativeFile(options, input) {
  const native = runNative(argumentsFor(options), input);
  assert.equal(native.status, 0, native.line);
  return new Uint8Array(native.output);
}

const MAX_PAYLOAD = 65460;
const BUFFER_CAPACITY = 65536;

// The conversions of issue 13, each compared with the native var8x: `name`
// names the input file the page is given, `options` are the texts (as the
// page sends them for its fields).
function conversions() {
  const appvar = nativeFile(
      { name: 'MY_VAR', type: 'appv', mem: 'arc', version: '300',
        comment: 'made by var8x' }, counting(1000, 7));
  const corrupt = appvar.slice();
  corrupt[100] ^= 0xff;
  const payload = counting(100);
  const to = (what, options, input = payload) =>
    ({ what, file: 'INPUT.bin', options: { mode: 'to', ...options }, input });
  const from = (what, options, input) =>
    ({ what, file: 'INPUT.8xp', options: { mode: 'from', ...options }, input });
  return [
    to('defaults', { name: 'HELLO', type: 'protprgm', mem: 'ram' }),
    to('prgm', { name: 'HELLO', type: 'prgm' }),
    to('protprgm', { name: 'HELLO', type: 'protprgm' }),
    to('appv', { name: 'SAVE', type: 'appv' }),
    to('arc', { name: 'SAVE', type: 'appv', mem: 'arc' }),
    to('prgm, arc', { name: 'P', type: 'prgm', mem: 'arc' }),
    to('version 300', { name: 'V', version: '300' }),
    to('version -1', { name: 'V', version: '-1' }),
    to('version 12ab', { name: 'V', version: '12ab' }),
    to('comment of 0', { name: 'C', comment: null }),
    to('comment of 41', { name: 'C', comment: 'a'.repeat(41) }),
    to('comment of 42', { name: 'C', comment: 'b'.repeat(42) }),
    to('comment of 50', { name: 'C', comment: 'c'.repeat(50) }),
    // 43 bytes of UTF-8: the field cuts the last "é" in two.
    to('non-ASCII comment', { name: 'C', comment: 'x' + 'é'.repeat(21) }),
    to('non-ASCII comment, short', { name: 'C', comment: 'π ≈ 3.14 ✓' }),
    to('name with _', { name: 'MY_VAR' }),
    to('name of 12 characters', { name: 'LONGERNAME12' }),
    to('empty name', { name: null }),
    to('empty payload', { name: 'E' }, new Uint8Array(0)),
    to('payload of 65460', { name: 'BIG' }, counting(MAX_PAYLOAD)),
    to('payload of 65461', { name: 'BIG' }, counting(MAX_PAYLOAD + 1)),
    to('payload of 65537', { name: 'BIG' }, counting(BUFFER_CAPACITY + 1)),
    to('a variable file, wrapped again', { name: 'AGAIN' }, appvar),
    from('an appvar', { name: 'MY_VAR' }, appvar),
    from('a corrupt file', { name: 'BAD' }, corrupt),
    from('a raw file', { name: 'RAW' }, payload),
    from('no name', { name: null }, appvar),
    from('the largest file', { name: 'L' },
         nativeFile({ name: 'L' }, counting(MAX_PAYLOAD))),
  ];
}

// The corpus's files with their MANIFEST.tsv row (columns by name), or null
// when there is no corpus.
function corpus() {
  const manifest = path.join(CORPUS_DIR, 'MANIFEST.tsv');
  if (!fs.existsSync(manifest)) return null;
  const [header, ...rows] = fs.readFileSync(manifest, 'utf8')
      .split('\n').filter((line) => line !== '');
  const columns = header.split('\t');
  return rows.map((row) => {
    const cells = row.split('\t');
    const entry = {};
    columns.forEach((column, i) => { entry[column] = cells[i] ?? ''; });
    entry.path = path.join(CORPUS_DIR, entry.file);
    return entry;
  });
}

const NO_CORPUS = `no corpus at ${CORPUS_DIR} (MANIFEST.tsv): ` +
    'real files not tested';

// What the MANIFEST says a decoded file shows, for a file that decodes.
function manifestFields(entry, nativeOutput) {
  return {
    name: entry.name,
    type: entry.type,
    version: entry.version,
    archived: entry.flag === '0x80' ? '1' : '0',
    payload_length: String(nativeOutput.length),
  };
}

module.exports = {
  PAGE_DIR, NATIVE, CORPUS_DIR, CHROMIUM, SCREENSHOT_DIR, NO_CORPUS,
  loadModule, argumentsFor, runNative, counting, assertSameAsNative,
  nativeFile, conversions, corpus, manifestFields, MAX_PAYLOAD,
  BUFFER_CAPACITY,
};
