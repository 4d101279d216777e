// What the module tests and the page tests share: where the built page, the
// native wrap8x and the corpus are, running the native wrap8x, the
// conformance table that every door is held to (src/c_api/conformance.json,
// which the C API's tests read too), and the walk over the real files.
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
const CORPUS_DIR = process.env.WRAP8X_CORPUS_DIR ||
    path.join(SOURCE_DIR, '..', 'shared', 'corpus', 'real');
const CHROMIUM = process.env.WRAP8X_CHROMIUM || '/usr/bin/chromium';
const SCREENSHOT_DIR = process.env.WRAP8X_SCREENSHOT_DIR ||
    path.join(SOURCE_DIR, 'build-web', 'screenshots');
const TABLE = path.join(SOURCE_DIR, 'src', 'c_api', 'conformance.json');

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

// The rows of the conformance table (its "about" says what they hold), as
// { what, options, input, status, fields, outputPath, reason, detail,
// nameWarning, parts, notice }, where detail and parts are null and notice
// undefined where the row gives none: the limits that the table names come from `wrap8x` (the module's
// describe()), and the files that it describes are made by the native
// wrap8x.
function conformanceRows(wrap8x) {
  const table = JSON.parse(fs.readFileSync(TABLE, 'utf8'));
  const { limits } = wrap8x.describe();
  const size = (form) => {
    if (typeof form === 'number') return form;
    const [, limit, sign, offset] = /^([a-z_]+)(?:([+-])(\d+))?$/.exec(form);
    assert.ok(limit in limits, `no limit named ${limit}`);
    return limits[limit] + (sign === '-' ? -1 : 1) * Number(offset ?? 0);
  };
  const text = (form) => {
    if (form === null || form === undefined || typeof form === 'string') {
      return form ?? null;
    }
    return (form.prefix ?? '') + form.repeat.repeat(form.times);
  };
  const member = { inputName: 'input_name' };
  const textsOf = (form) => Object.fromEntries(
      ['name', ...OPTIONS, 'inputName'].map(
          (option) => [option, text(form[member[option] ?? option])]));
  const input = (form) => {
    if ('counting' in form) return counting(size(form.counting), form.first);
    if ('hex' in form) {
      return new Uint8Array(Buffer.from(form.hex.replace(/ /g, ''), 'hex'));
    }
    const described = typeof form.file === 'string' ? table.files[form.file]
                                                    : form.file;
    assert.ok(described, `no file named ${form.file}`);
    let bytes = nativeFile(textsOf(described), input(described.input));
    if (form.append) {
      bytes = new Uint8Array([...bytes, ...Buffer.from(
          form.append.replace(/ /g, ''), 'hex')]);
    }
    if (form.xor) bytes[form.xor[0]] ^= form.xor[1];
    if ('cut' in form) bytes = bytes.slice(0, size(form.cut));
    return bytes;
  };
  return table.rows.map((row) => ({
    what: row.what,
    options: textsOf(row),
    input: input(row.input),
    status: row.status,
    fields: row.fields ?? {},
    outputPath: row.of ?? null,
    reason: row.reason ?? '',
    detail: row.detail ?? null,
    nameWarning: row.name_warning ?? '',
    parts: row.parts ?? null,
    // The notice's kind, null for none; undefined where the row gives none.
    notice: row.notice,
  }));
}

// Checks what a conversion says beyond its status line against a row: the
// reason and its words (printable ASCII), the name's warning, and the parts
// of the file.
function assertExplained(result, row) {
  assert.equal(result.reason, row.reason, 'reason');
  assert.equal(result.detail === '', result.reason === '', result.detail);
  if (row.detail !== null) assert.equal(result.detail, row.detail);
  assert.equal(result.name_warning, row.nameWarning, 'name warning');
  assert.match(result.detail, /^[ -~]*$/);
  // The warning speaks of the name's characters, without a control one.
  assert.doesNotMatch(result.name_warning, /[\u0000-\u001f\u007f\ufffd]/u);
  if (row.notice !== undefined) {
    assert.equal(result.notice?.kind ?? null, row.notice, 'notice');
  }
  if (row.parts !== null) {
    assert.deepEqual(result.parts.map((part) => [
      part.name, part.offset, part.size, part.value, part.check]), row.parts);
  }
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

// The bytes that a field's display form stands for (printable ASCII as it
// is, two backslashes one backslash, \xNN any byte), or null where the text
// is not one.
function bytesOfDisplay(display) {
  const bytes = [];
  for (let i = 0; i < display.length; ++i) {
    const c = display[i];
    if (c < ' ' || c > '~') return null;
    if (c !== '\\') {
      bytes.push(c.charCodeAt(0));
    } else if (display[i + 1] === '\\') {
      bytes.push(0x5c);
      i += 1;
    } else {
      const hex = /^x([0-9A-F]{2})/.exec(display.slice(i + 1, i + 4));
      if (!hex) return null;
      bytes.push(parseInt(hex[1], 16));
      i += 3;
    }
  }
  return Uint8Array.from(bytes);
}

// The bytes of a field's "hex".
const bytesOfHex = (hex) => new Uint8Array(Buffer.from(hex, 'hex'));

// Checks that the display form of each field of bytes in a decoded file's
// fields reads back to the field's bytes, and that the fields in `expected`
// are as it says (name and comment by their display form).
function assertFields(fields, expected = {}) {
  for (const field of ['name', 'comment']) {
    assert.deepEqual(bytesOfDisplay(fields[field].display),
                     bytesOfHex(fields[field].hex),
                     `${field}: ${fields[field].display}`);
  }
  for (const [field, value] of Object.entries(expected)) {
    const shown = ['name', 'comment'].includes(field) ? fields[field].display
                                                      : fields[field];
    assert.equal(shown, value, field);
  }
}

const NO_CORPUS = `no corpus at ${CORPUS_DIR} (MANIFEST.tsv): ` +
    'real files not tested';

// The corpus's files with their MANIFEST.tsv row (columns by name, and the
// file's path and bytes), or null when there is no corpus.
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

// Calls `visit(entry, bytes)` for each real file of the corpus, in turn (it
// may be async), and reports how many files `visit` said it decoded (by
// returning true); skips the test, saying so, without a corpus.
async function walkCorpus(t, visit) {
  const entries = corpus();
  if (!entries) {
    console.log(`# skipped: ${NO_CORPUS}`);
    t.skip(NO_CORPUS);
    return;
  }
  let decoded = 0;
  for (const entry of entries) {
    if (await visit(entry, new Uint8Array(fs.readFileSync(entry.path)))) {
      ++decoded;
    }
  }
  assert.ok(decoded > 0);
  t.diagnostic(`${decoded} of ${entries.length} real files decoded`);
}

// What the MANIFEST says a decoded file's fields hold, for a file that
// decodes.
function manifestFields(entry, nativeOutput) {
  return {
    name: entry.name,
    type: Number(entry.type),
    version: Number(entry.version),
    archived: entry.flag === '0x80' ? 1 : 0,
    payload_length: nativeOutput.length,
  };
}

module.exports = {
  PAGE_DIR, NATIVE, CORPUS_DIR, CHROMIUM, SCREENSHOT_DIR, loadModule,
  argumentsFor, runNative, counting, assertSameAsNative, nativeFile,
  conformanceRows, assertExplained, assertLaysOut, bytesOfDisplay,
  bytesOfHex, assertFields, walkCorpus, manifestFields,
};
