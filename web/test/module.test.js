// The WebAssembly module under node, through the same wrap8x.js the page
// loads: every case of the table and every real file (cases/), each held to
// what the case says it must give.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');

const support = require('./support.js');

let wrap8x;
let core;
test.before(async () => {
  wrap8x = await support.loadModule();
  core = wrap8x.describe();
});

const optionOf = (word) => core.options.find((o) => o.word === word);

// Checks a conversion against its case: the members of the result that the
// case fixes and the output bytes; its outcome as describe() numbers it;
// the words of its reason in printable ASCII and the name's warning without
// a control character; and the file read or made laid out.
function assertAsCase(result, c) {
  support.cases().assertResult(result, c);
  assert.ok(Buffer.from(result.output).equals(Buffer.from(c.output)),
            `output: ${result.output.length} bytes against ${c.output.length}`);
  const outcome = core.outcomes.find((o) => o.status === result.status);
  assert.equal(result.outcome, outcome.number);
  assert.equal(result.outcome_word, outcome.word);
  assert.equal(result.output_length, result.output.length);
  assert.equal(result.detail === '', result.reason === '', result.detail);
  assert.match(result.detail, /^[ -~]*$/);
  assert.doesNotMatch(result.name_warning, /[\u0000-\u001f\u007f\ufffd]/u);
  const from = c.options.mode === 'from';
  if (result.outcome_word === 'succeeded' ||
      (from && result.outcome_word === 'failed')) {
    support.assertLaysOut(result.parts, from ? c.input : result.output);
  } else {
    assert.deepEqual(result.parts, []);
  }
}

test('every case gives what it must', async (t) => {
  const { limits, cases } = support.cases();
  assert.deepEqual(core.limits, limits);
  for (const c of cases) {
    // A case of a package alone, or of texts that are bytes, which the
    // module takes as strings.
    if (!c.options) continue;
    await t.test(c.what, () => assertAsCase(wrap8x.convert(c.options, c.input),
                                            c));
  }
});

test('the status lines of the issue, each from its case', () => {
  const status = (options, input) => wrap8x.convert(options, input).status;
  const bytes = support.counting(10);
  assert.equal(status({ name: 'A' }, bytes), 'Conversion succeeded.');
  assert.equal(status({}, bytes), 'Bad parameters.');
  assert.equal(status({ name: 'A' },
                      support.counting(core.limits.read_limit)),
               "Can't read input file.");
  assert.equal(status({ name: 'A', mode: 'from' }, bytes),
               'Conversion failed.');
});

test('an empty name typed as an argument is a name, as on the command line',
     () => {
       const input = support.counting(3);
       const empty = wrap8x.convert({ name: '' }, input);
       support.assertSameAsNative(empty, { name: '' }, input);
       const type = core.types.find((t) => t.word === optionOf('type').default);
       assert.equal(empty.file_name, type.extension);
     });

test('the values and defaults the page offers are the command line\'s',
     () => {
       const input = support.counting(5);
       for (const option of core.options) {
         const values = option.keywords ?? [];
         assert.equal(values.length > 0, option.value === 'keyword');
         for (const word of values) {
           const options = { name: 'K', [option.word]: word };
           const result = wrap8x.convert(options, input);
           assert.notEqual(result.outcome_word, 'bad_parameters', word);
           support.assertSameAsNative(result, options, input);
         }
         // Leaving the option out is giving its default.
         assert.equal('default' in option, option.value !== 'path');
         if (!('default' in option)) continue;
         const given = support.runNative(
             ['K', `-${option.word}`, option.default], input);
         const left = support.runNative(['K'], input);
         assert.deepEqual(given, left, option.word);
       }
       assert.deepEqual(core.types.map((t) => t.word),
                        optionOf('type').keywords);
     });

test('the version the page shows for a text is the one the file gets', () => {
  for (const text of ['300', '-1', '12ab', '', '+7', '4294967297']) {
    const options = { name: 'V', version: text };
    const file = support.nativeFile(options, support.counting(1));
    const fields = wrap8x.convert({ name: 'V', mode: 'from' }, file).fields;
    assert.equal(wrap8x.convert(options, support.counting(1)).fields.version,
                 fields.version, text);
  }
});

test('the limits the page shows are the ones the conversion keeps', () => {
  const { limits } = core;
  const name = 'ABCDEFGHIJKLMNOP';
  const comment = 'c'.repeat(100);
  const file = support.nativeFile({ name, comment }, support.counting(1));
  const fields = wrap8x.convert({ name: 'X', mode: 'from' }, file).fields;
  assert.equal(fields.name.display, name.slice(0, limits.name_size));
  assert.equal(fields.comment.display, comment.slice(0, limits.comment_size));
  const largest = support.counting(limits.max_payload);
  assert.equal(wrap8x.convert({ name: 'A' }, largest).output.length,
               limits.buffer_capacity);
  assert.equal(wrap8x.convert({ name: 'A' }, support.counting(
      limits.max_payload + 1)).status, 'Conversion failed.');
});

test('input past the read limit changes nothing', () => {
  const limit = core.limits.read_limit;
  assert.equal(limit, core.limits.buffer_capacity + 1);
  // Even an input larger than the module's whole memory.
  for (const size of [limit - 1, limit, limit + 1000, 80 << 20]) {
    const input = support.counting(size);
    const result = wrap8x.convert({ name: 'A' }, input);
    support.assertSameAsNative(result, { name: 'A' }, input);
  }
});

test('texts past the module\'s memory fail, and the next call works as on ' +
     'a fresh instance', () => {
  const payload = support.counting(core.limits.max_payload);
  const normal = { name: 'A', comment: 'after' };
  const expected = wrap8x.convert(normal, payload);
  support.assertSameAsNative(expected, normal, payload);
  // The longest texts of the table, which an earlier module could not hold.
  for (const c of support.cases().cases) {
    if (Object.values(c.options ?? {}).some((text) => text?.length > 100000)) {
      assert.equal(wrap8x.convert(c.options, c.input).status, c.result.status);
    }
  }
  // A name whose conversion takes most of the memory: after a failure, it
  // still converts only if the failure left nothing behind.
  const filling = { name: 'F'.repeat(8 << 20) };
  assert.equal(wrap8x.convert(filling, payload).status,
               'Conversion succeeded.');
  // A name that the module's copies of it do not fit in, and one that does
  // not fit even once, each a few times over.
  for (let round = 0; round < 2; ++round) {
    for (const length of [12 << 20, 64 << 20]) {
      const result = wrap8x.convert({ name: 'N'.repeat(length) }, payload);
      assert.equal(result.status, 'Conversion failed.', `${length}`);
      assert.equal(result.outcome_word, 'failed');
      assert.equal(result.outcome, core.outcomes.find(
          (o) => o.word === 'failed').number);
      assert.equal(result.output.length, 0);
      assert.equal(result.fields, null);
      assert.deepEqual(result.parts, []);
      const after = `round ${round}, after a name of ${length}`;
      assert.equal(wrap8x.convert(filling, payload).status,
                   'Conversion succeeded.', after);
      const again = wrap8x.convert(normal, payload);
      assert.equal(again.status, expected.status);
      assert.ok(Buffer.from(again.output).equals(Buffer.from(expected.output)),
                after);
      assert.equal(again.file_name, expected.file_name);
    }
  }
  assert.deepEqual(wrap8x.describe(), core);
});

test('the signature decides the direction the page starts with', () => {
  const file = support.nativeFile({ name: 'A' }, support.counting(3));
  assert.equal(wrap8x.isVariableFile(file), true);
  assert.equal(wrap8x.isVariableFile(file.slice(0, 7)), false);
  assert.equal(wrap8x.isVariableFile(new Uint8Array(0)), false);
  assert.equal(wrap8x.isVariableFile(new TextEncoder().encode('**TI83F!')),
               false);
});

test('every real file extracts as it must', async (t) => {
  await support.walkCorpus(t, (entry, input, c) => {
    assert.equal(wrap8x.isVariableFile(input), entry.signature_ok === 'yes',
                 c.what);
    assertAsCase(wrap8x.convert(c.options, input), c);
    return c.result.fields !== null;
  });
});

test('the page is small', (t) => {
  const script = fs.readFileSync(path.join(support.PAGE_DIR, 'wrap8x.js'),
                                 'utf8');
  const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/
      .exec(script);
  assert.ok(embedded, 'the module is embedded in wrap8x.js');
  const wasm = Buffer.from(embedded[1], 'base64');
  assert.equal(wasm.subarray(0, 4).toString('latin1'), '\0asm');
  let folder = 0;
  const files = fs.readdirSync(support.PAGE_DIR);
  for (const file of files) {
    folder += fs.statSync(path.join(support.PAGE_DIR, file)).size;
  }
  const sizes = `module ${wasm.length} bytes (${embedded[1].length} as ` +
      `base64), wrap8x.js ${Buffer.byteLength(script)} bytes, folder ` +
      `${folder} bytes in ${files.length} files (${files.join(', ')})`;
  t.diagnostic(sizes);
  console.log(`# sizes: ${sizes}`);
  // Tens of kilobytes for the module, and the whole folder, with the zip
  // library, under 150 KB.
  assert.ok(wasm.length < 100 * 1024, sizes);
  assert.ok(folder < 150 * 1000, sizes);
});
