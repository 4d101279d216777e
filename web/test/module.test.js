// The WebAssembly module under node, through the same var8x.js the page
// loads: every conversion of the table, and every real file, compared byte
// for byte with the native var8x given the same arguments.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const support = require('./support.js');

let var8x;
test.before(async () => {
  var8x = await support.loadModule();
});

test('each conversion of the table gives what the native var8x gives',
     async (t) => {
       for (const c of support.conversions()) {
         await t.test(c.what, () => {
           const result = var8x.convert(c.options, c.input);
           support.assertSameAsNative(result, c.options, c.input);
           assert.equal(result.outcome === 0,
                        result.status === 'Conversion succeeded.');
         });
       }
     });

test('the status lines of the issue, each from its case', () => {
  const status = (options, input) => var8x.convert(options, input).status;
  const bytes = support.counting(10);
  assert.equal(status({ name: 'A' }, bytes), 'Conversion succeeded.');
  assert.equal(status({}, bytes), 'Bad parameters.');
  assert.equal(status({ name: 'A' }, support.counting(65537)),
               "Can't read input file.");
  assert.equal(status({ name: 'A', mode: 'from' }, bytes),
               'Conversion failed.');
});

test('texts that the command line refuses are refused alike', () => {
  const input = support.counting(3);
  for (const options of [
    { name: 'A', type: 'PRGM' }, { name: 'A', mem: 'rom' },
    { name: 'A', mode: 'back' }, { name: '-x' }, { name: 'A', type: '' },
  ]) {
    const result = var8x.convert(options, input);
    assert.equal(result.status, 'Bad parameters.', JSON.stringify(options));
    support.assertSameAsNative(result, options, input);
  }
  // An empty name typed as an argument is a name, as on the command line.
  const empty = var8x.convert({ name: '' }, input);
  support.assertSameAsNative(empty, { name: '' }, input);
  assert.equal(empty.fileName, '.8xp');
});

test('the values and defaults the page offers are the command line\'s',
     () => {
       const input = support.counting(5);
       assert.deepEqual(var8x.keywords('type').map((k) => k.word),
                        ['prgm', 'protprgm', 'appv']);
       for (const option of ['type', 'mem', 'mode']) {
         const keywords = var8x.keywords(option);
         assert.ok(keywords.length >= 2, option);
         for (const { word } of keywords) {
           const options = { name: 'K', [option]: word };
           const result = var8x.convert(options, input);
           assert.notEqual(result.status, 'Bad parameters.', word);
           support.assertSameAsNative(result, options, input);
         }
         // Leaving the option out is giving its default.
         const given = support.runNative(
             ['K', `-${option}`, var8x.defaultValue(option)], input);
         const left = support.runNative(['K'], input);
         assert.deepEqual(given, left, option);
       }
       const version = support.runNative(
           ['K', '-version', var8x.defaultValue('version')], input);
       assert.deepEqual(version, support.runNative(['K'], input));
       assert.equal(var8x.defaultValue('comment'), '');
       assert.equal(var8x.defaultValue('if'), null);
       assert.equal(var8x.keywords('if').length, 0);
     });

test('a decoded file\'s fields', () => {
  const file = support.nativeFile(
      { name: 'MY_VAR', type: 'appv', mem: 'arc', version: '300',
        comment: '  two  spaces  ' }, support.counting(321));
  const result = var8x.convert({ name: 'MY_VAR', mode: 'from' }, file);
  assert.equal(result.status, 'Conversion succeeded.');
  assert.deepEqual(result.fields, {
    name: 'MY_VAR', type: '21', type_word: 'appv', version: '44',
    archived: '1', header_size: '13', comment: '  two  spaces',
    payload_length: '321',
  });
  assert.equal(var8x.convert({ name: 'A' }, file).fields, null);
  assert.equal(
      var8x.convert({ name: 'A', mode: 'from' }, file.slice(0, 80)).fields,
      null);
});

test('input past the read limit changes nothing', () => {
  const limit = var8x.readLimit();
  assert.equal(limit, support.BUFFER_CAPACITY + 1);
  // Even an input larger than the module's whole memory.
  for (const size of [limit - 1, limit, limit + 1000, 4 << 20]) {
    const input = support.counting(size);
    const result = var8x.convert({ name: 'A' }, input);
    support.assertSameAsNative(result, { name: 'A' }, input);
  }
});

test('the signature decides the direction the page starts with', () => {
  const file = support.nativeFile({ name: 'A' }, support.counting(3));
  assert.equal(var8x.isVariableFile(file), true);
  assert.equal(var8x.isVariableFile(file.slice(0, 7)), false);
  assert.equal(var8x.isVariableFile(new Uint8Array(0)), false);
  assert.equal(var8x.isVariableFile(new TextEncoder().encode('**TI83F!')),
               false);
});

test('every real file extracts as with the native var8x', (t) => {
  const entries = support.corpus();
  if (!entries) {
    console.log(`# skipped: ${support.NO_CORPUS}`);
    t.skip(support.NO_CORPUS);
    return;
  }
  let decoded = 0;
  for (const entry of entries) {
    const input = new Uint8Array(fs.readFileSync(entry.path));
    assert.equal(var8x.isVariableFile(input), entry.signature_ok === 'yes',
                 entry.file);
    const options = { name: 'REAL', mode: 'from' };
    const result = var8x.convert(options, input);
    const native = support.assertSameAsNative(result, options, input);
    if (native.status !== 0) continue;
    ++decoded;
    const expected = support.manifestFields(entry, native.output);
    for (const field of ['type', 'version', 'archived', 'payload_length']) {
      assert.equal(result.fields[field], expected[field],
                   `${entry.file}: ${field}`);
    }
    if (!entry.name.includes('\\')) {
      assert.equal(result.fields.name, entry.name, entry.file);
    }
  }
  assert.ok(decoded > 0);
  t.diagnostic(`${decoded} of ${entries.length} real files decoded`);
});

test('the page is small', (t) => {
  const script = fs.readFileSync(path.join(support.PAGE_DIR, 'var8x.js'),
                                 'utf8');
  const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/
      .exec(script);
  assert.ok(embedded, 'the module is embedded in var8x.js');
  const wasm = Buffer.from(embedded[1], 'base64');
  assert.equal(wasm.subarray(0, 4).toString('latin1'), '\0asm');
  let folder = 0;
  const files = fs.readdirSync(support.PAGE_DIR);
  for (const file of files) {
    folder += fs.statSync(path.join(support.PAGE_DIR, file)).size;
  }
  const sizes = `module ${wasm.length} bytes (${embedded[1].length} as ` +
      `base64), var8x.js ${Buffer.byteLength(script)} bytes, folder ` +
      `${folder} bytes in ${files.length} files (${files.join(', ')})`;
  t.diagnostic(sizes);
  console.log(`# sizes: ${sizes}`);
  // Tens of kilobytes for the module, as issue 13 asks.
  assert.ok(wasm.length < 100 * 1024, sizes);
  assert.ok(folder < 200 * 1024, sizes);
});
