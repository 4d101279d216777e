// What the module tests and the page tests share: where the built page, the
// native wrap8x and the cases are, running the native wrap8x, the cases that
// every door is held to (cases/, as the build makes them) and the walk over
// the real files among them.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// Set by ctest (web/CMakeLists.txt); the defaults are the web preset's.
const SOURCE_DIR = path.resolve(__dirname, '..', '..');
const PAGE_DIR = process.env.WRAP8X_PAGE_DIR ||
    path.join(SOURCE_DIR, 'build-web', 'web');
const NATIVE = process.env.WRAP8X_NATIVE ??
    path.join(SOURCE_DIR, 'build', 'wrap8x');
const CASES_DIR = process.env.WRAP8X_CASES ||
    path.join(SOURCE_DIR, 'build-web', 'cases');
const CHROMIUM = process.env.WRAP8X_CHROMIUM || '/usr/bin/chromium';
const SCREENSHOT_DIR = process.env.WRAP8X_SCREENSHOT_DIR ||
    path.join(SOURCE_DIR, 'build-web', 'screenshots');

// Every test compares with the native wrap8x: without it, one message that
// says what to build.
if (!NATIVE || !fs.existsSync(NATIVE)) {
  throw new Error(
      `no native wrap8x at "${NATIVE}" (WRAP8X_NATIVE_WRAP8X): the web tests ` +
      'compare the module with the wrap8x program built for this machine. ' +
      'Build it with `cmake --workflow --preset release`, which makes ' +
      'build/wrap8x, where the web preset looks, or configure the web build ' +
      'with -DWRAP8X_NATIVE_WRAP8X=/path/to/wrap8x.');
}

function requireFile(file, what) {
  assert.ok(fs.existsSync(file),
            `${what} is missing at ${file}: build the web preset first ` +
            '(cmake --workflow --preset web)');
}

// The module, as the page loads it: wrap8x.js from the page's folder.
async function loadModule() {
  requireFile(path.join(PAGE_DIR, 'wrap8x.js'), 'the page');
  const createWrap8x = require(path.join(PAGE_DIR, 'wrap8x.js'));
  return createWrap8x();
}

// The order in which wrap8x_convert() puts the option texts before the
// name. (It gives the input's name as -if, which changes nothing but the
// notice: the program reads the input from a file of runNative()'s.)
const OPTIONS = ['type', 'mem', 'version', 'comment', 'mode'];

// The command line that wrap8x_convert() runs for these option texts, but
// for the input.
function argumentsFor(options) {
  const args = [];
  for (const option of OPTIONS) {
    const value = options[option];
    if (value !== null && value !== undefined) args.push(`-${option}`, value);
  }
  if (options.name !== null && options.name !== undefined) {
    args.push(options.name);
  }
  return args;
}

const INPUT_FILE = 'input.raw';

// Runs the native wrap8x with these arguments, reading `input` through -if
// (which changes neither validity nor the derived output name), in a
// scratch directory. Returns its exit status, status line (without the
// newline), and the one file it wrote, if any; or null where the system
// cannot pass these arguments to a program (Linux takes none over 128 KiB).
function runNative(args, input) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wrap8x-web-'));
  try {
    fs.writeFileSync(path.join(dir, INPUT_FILE), input);
    // Before the arguments, which may end with a name that is an option.
    const run = spawnSync(NATIVE, ['-if', INPUT_FILE, ...args],
                          { cwd: dir, encoding: 'buffer' });
    if (run.error && run.error.code === 'E2BIG') return null;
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

// Checks that a conversion ({ status, output, file_name }, from the module or
// the page) is what the native wrap8x does with the same texts.
// With `outputPath`, the program writes there (-of) and the file name is
// not compared. Returns the native run, or null where the program could not
// be given the arguments.
function assertSameAsNative(result, options, input, outputPath = null) {
  const args = argumentsFor(options);
  if (outputPath) args.unshift('-of', outputPath);
  const native = runNative(args, input);
  if (!native) return null;
  const label = JSON.stringify(args).slice(0, 200);
  assert.equal(result.status, native.line, `status line of ${label}`);
  if (native.status === 0) {
    assert.equal(native.stdout, `${native.line}\n`, 'success on stdout');
    if (!outputPath) {
      assert.equal(result.file_name, native.fileName, `file name of ${label}`);
    }
    assert.ok(Buffer.from(result.output).equals(native.output),
              `bytes of ${label}: ${result.output.length} against ` +
              `${native.output.length}`);
  } else {
    assert.equal(native.status, 1);
    assert.equal(native.fileName, null);
  }
  return native;
}

// A variable file that the native wrap8x makes from these texts.
function nativeFile(options, input) {
  const native = runNative(argumentsFor(options), input);
  assert.ok(native, 'arguments the system passes');
  assert.equal(native.status, 0, native.line);
  return new Uint8Array(native.output);
}

// The cases and the real files (cases/cases.cjs says what each holds), as
// the build made them for this page.
function cases() {
  requireFile(path.join(CASES_DIR, 'cases.cjs'), 'the table of cases');
  return require(path.join(CASES_DIR, 'cases.cjs'));
}

// Checks that `parts` lay out `file` one after the other from offset 0, as
// far as its bytes go.
function assertLaysOut(parts, file) {
  let offset = 0;
  let present = 0;
  for (const part of parts) {
    assert.equal(part.offset, offset, part.name);
    assert.ok(part.present <= part.size, part.name);
    offset = part.offset + part.size;
    present += part.present;
  }
  assert.equal(present, file.length);
}

// Calls `visit(row, bytes, c)` for each real file of the corpus, in turn
// (it may be async), with its MANIFEST.tsv row and its case, and reports how
// many files `visit` said it decoded (by returning true); skips the test,
// saying so, without a corpus.
async function walkCorpus(t, visit) {
  const { corpus } = cases();
  if (corpus.skip) {
    console.log(`# skipped: ${corpus.skip}`);
    t.skip(corpus.skip);
    return;
  }
  let decoded = 0;
  for (const c of corpus.cases) {
    if (await visit(c.manifest, c.input, c)) ++decoded;
  }
  assert.ok(decoded > 0);
  t.diagnostic(`${decoded} of ${corpus.cases.length} real files decoded`);
}

module.exports = {
  PAGE_DIR, NATIVE, CHROMIUM, SCREENSHOT_DIR, loadModule, argumentsFor,
  runNative, counting, assertSameAsNative, nativeFile, cases, assertLaysOut,
  walkCorpus,
};
