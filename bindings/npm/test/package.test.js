// The package installed from its .tgz, under node: every case of the table
// that a call of the package says, and every real file (cases/), each held
// to what the case says it must give, byte for byte, line for line and field
// for field.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import test from 'node:test';

import { ConversionError, load } from 'wrap8x';

import * as support from './support.js';

const wrap8x = await load();

function expectUsable() {
  const again = wrap8x.extract(wrap8x.wrap(Uint8Array.of(1, 2), { name: 'OK' }));
  assert.deepEqual(again.payload, Uint8Array.of(1, 2));
}

function expectFailure(call, status, reason) {
  assert.throws(call, (error) => {
    assert.ok(error instanceof ConversionError);
    assert.deepEqual([error.status, error.reason], [status, reason]);
    assert.ok(error.detail);
    return true;
  });
  expectUsable();
}

const fromHex = (hex) => Uint8Array.from(Buffer.from(hex, 'hex'));

// A variable, as extract() gives it, against the fields of the C API's JSON
// that the case gives.
function expectVariable(variable, fields, payload) {
  assert.deepEqual([variable.name, variable.comment, variable.payload],
                   [fromHex(fields.name.hex), fromHex(fields.comment.hex), payload]);
  assert.deepEqual([variable.typeId, variable.version, variable.archived],
                   [fields.type, fields.version, fields.archived === 1]);
}

// The package's call for a case, held to it: wrap() gives the file, which
// extract() reads back; extract() gives the variable, and inspect() the C
// API's result, but for what the input file's name decides (the package
// gives none): the file name and the notice.
function expectCase(c) {
  const { call, options, refused } = c.package;
  let input = c.package.input !== undefined ? c.package.input : c.input;
  if (c.inputAs === 'other') input = input.slice().buffer;
  const calls = call === 'wrap' ? [() => wrap8x.wrap(input, options)]
                                : [() => wrap8x.extract(input), () => wrap8x.inspect(input)];
  if (refused) {
    for (const refusedCall of calls) assert.throws(refusedCall, support.REFUSED[refused]);
    expectUsable();
    return;
  }
  const { status, reason, fields } = c.result;
  if (call === 'extract') support.cases.assertResult(wrap8x.inspect(input), c, ['file_name', 'notice']);
  if (status !== support.SUCCEEDED) {
    expectFailure(calls[0], status, reason);
    return;
  }
  const made = calls[0]();
  if (call === 'wrap') {
    assert.deepEqual(made, c.output);
    expectVariable(wrap8x.extract(made), fields, new Uint8Array(input));
  } else {
    expectVariable(made, fields, c.output);
  }
}

test('the limits of the cases are the package\'s', () => {
  assert.deepEqual(wrap8x.describe().limits, support.cases.limits);
});

for (const c of support.cases.cases.filter((c) => c.package)) {
  const skip = support.cases.hasBytes(c.package.options) && 'the package takes texts as strings';
  test(`${c.package.call}: ${c.what}`, { skip }, () => expectCase(c));
}

const { corpus } = support.cases;
test('every real file', { skip: corpus.skip ?? false }, async (t) => {
  for (const c of corpus.cases) {
    await t.test(c.what, () => expectCase(c));
  }
});

test('a wrong argument raises, and makes no file', () => {
  for (const [options, error, words] of [
    [{ archived: 'no' }, TypeError, /archived/],
    [{ archived: 1 }, TypeError, /archived/],
    [{ archived: null }, TypeError, /archived/],
    [{ name: '\uD800BC' }, RangeError, /surrogate/],
    [{ comment: 'made\uDFFF' }, RangeError, /surrogate/],
    [{ type: 'prgm\uD83D' }, RangeError, /surrogate/],
  ]) {
    assert.throws(() => wrap8x.wrap(Uint8Array.of(1), { name: 'OK', ...options }),
                  (thrown) => thrown instanceof error && words.test(thrown.message),
                  JSON.stringify(options));
    expectUsable();
  }
  // A character beyond the Basic Multilingual Plane is a pair, and is no
  // lone surrogate.
  const made = wrap8x.wrap(Uint8Array.of(1), { name: 'A', comment: '\u{1F600}' });
  assert.deepEqual(wrap8x.extract(made).comment, Uint8Array.of(0xf0, 0x9f, 0x98, 0x80));
});

test('a version of any size is the command line\'s', () => {
  for (const [digits, number] of [
    [`1${'0'.repeat(5000)}`, 10n ** 5000n], [`-${'9'.repeat(6000)}`, 1n - 10n ** 6000n],
    ['4294967301', 2 ** 32 + 5], ['9007199254740993', 2n ** 53n + 1n], ['-1', -1],
  ]) {
    const payload = Uint8Array.of(1, 2);
    const written = support.expectNative(['V', '-version', digits], payload, support.SUCCEEDED);
    assert.deepEqual(Buffer.from(wrap8x.wrap(payload, { name: 'V', version: number })), written,
                     `${digits.length} digits`);
  }
});

// What the package writes on the process's standard error while `call`
// runs: nothing, whatever the module meets.
function writtenToStderr(call) {
  const write = process.stderr.write;
  let written = '';
  process.stderr.write = (chunk, ...rest) => {
    written += String(chunk);
    return write.call(process.stderr, chunk, ...rest);
  };
  try {
    return [call(), written];
  } finally {
    process.stderr.write = write;
  }
}

test('texts of any size convert, or fail saying why, and print nothing', () => {
  // The program takes an argument of up to 128 KiB on Linux, and keeps as
  // much of it as the field holds; the package, a text of any size, as far
  // as the module's memory goes.
  for (const option of ['name', 'comment']) {
    const passed = { name: 'NAME', comment: 'C', [option]: 'x'.repeat(100000) };
    const payload = Uint8Array.of(5);
    const written = support.expectNative([passed.name, '-comment', passed.comment], payload,
                                         support.SUCCEEDED);
    for (const size of [8 << 20, 32 << 20, 200 << 20]) {
      const huge = { ...passed, [option]: 'x'.repeat(size) };
      const [answer, stderr] = writtenToStderr(() => {
        try {
          return Buffer.from(wrap8x.wrap(payload, huge));
        } catch (error) {
          return error;
        }
      });
      assert.equal(stderr, '', `${option} of ${size}`);
      if (answer instanceof Error) {
        assert.ok(answer instanceof ConversionError, String(answer));
        assert.equal(answer.status, 'Conversion failed.');
        assert.ok(answer.reason && answer.detail, `${option} of ${size}: no reason`);
      } else {
        assert.deepEqual(answer, written, `${option} of ${size}`);
      }
      expectUsable();
    }
  }
});

// The members that the package's declarations and README give inspect()'s
// result (bindings/result.json), which the C API's JSON must hold, no more
// and no fewer, of the types said.
const { records } = JSON.parse(fs.readFileSync(process.env.WRAP8X_RESULT, 'utf8'));
const RECORDS = Object.fromEntries(records.map((record) => [record.name, record]));

function expectDeclared(value, type, where) {
  const optional = /^(.*) \| None$/.exec(type);
  if (optional) {
    if (value !== null) expectDeclared(value, optional[1], where);
    return;
  }
  const listed = /^list\[(.*)\]$/.exec(type);
  if (listed) {
    assert.ok(Array.isArray(value), where);
    value.forEach((item, i) => expectDeclared(item, listed[1], `${where}[${i}]`));
    return;
  }
  const record = RECORDS[type];
  if (record) {
    assert.deepEqual(Object.keys(value).sort(),
                     record.members.map((member) => member.name).sort(), where);
    for (const member of record.members) {
      expectDeclared(value[member.name], member.type, `${where}.${member.name}`);
    }
    return;
  }
  const kinds = { int: 'number', str: 'string', bool: 'boolean' };
  assert.equal(typeof value, kinds[type], where);
  if (type === 'int') assert.ok(Number.isInteger(value), where);
}

test('inspect() gives the members that its declarations say', () => {
  const good = wrap8x.wrap(Uint8Array.of(1, 2, 3), { name: 'A', comment: 'c' });
  const lengths = good.slice();
  lengths[53] += 1;
  const results = [good, lengths, good.subarray(0, 40), Uint8Array.of(0x50, 0x4b, 3, 4),
                   new Uint8Array(0), Uint8Array.from([...good, 7])].map((data) => wrap8x.inspect(data));
  results.forEach((result, i) => expectDeclared(result, 'Inspection', `inspect() of file ${i}`));
  // Each record was met: the fields of a good file, the parts whose lengths
  // disagree.
  assert.ok(results.some((result) => result.fields !== null));
  assert.ok(results.some((result) => result.notice?.marked.length > 0));
});
