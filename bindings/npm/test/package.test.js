// The package installed from its .tgz, under node: every case of the table
// (bindings/cases.json) and every real file, through the package and
// through the native wrap8x, which must agree byte for byte, line for line
// and field for field.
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

function bytesOfText(value) {
  return typeof value === 'string' ? new TextEncoder().encode(value) : value;
}

function expectStored(variable, stored) {
  for (const [field, value] of Object.entries(stored)) {
    if (field === 'payload_length') {
      assert.equal(variable.payload.length, value);
    } else if (field === 'name' || field === 'comment') {
      assert.deepEqual(variable[field], bytesOfText(support.text(value)), field);
    } else {
      const key = field === 'type_id' ? 'typeId' : field;
      assert.equal(variable[key], value, field);
    }
  }
}

for (const c of support.CASES.wrap) {
  const skip = support.hasByteTexts(c.wrap) && 'the package takes texts as strings';
  test(`wrap: ${c.what}`, { skip }, () => {
    const payload = support.make(c.payload);
    const options = Object.fromEntries(
        Object.entries(c.wrap).map(([key, value]) => [key, support.text(value)]));
    const call = () => wrap8x.wrap(payload, options);
    if (c.refused) {
      assert.throws(call, support.REFUSED[c.refused]);
      expectUsable();
      return;
    }
    const status = c.status ?? support.SUCCEEDED;
    const written = support.expectNative(c.command, payload, status);
    if (status !== support.SUCCEEDED) {
      expectFailure(call, status, c.reason);
      return;
    }
    const made = call();
    assert.deepEqual(Buffer.from(made), written);
    expectStored(wrap8x.extract(made), c.stored ?? {});
  });
}

// extract() and inspect() against the program's -mode from: the variable or
// the error, and inspect()'s result saying the same.
function expectExtracted(data, status) {
  const written = support.expectNative(['X', '-mode', 'from'], data, status);
  const result = wrap8x.inspect(data);
  assert.equal(result.status, status);
  if (status !== support.SUCCEEDED) {
    expectFailure(() => wrap8x.extract(data), status, result.reason);
    return [null, result];
  }
  const variable = wrap8x.extract(data);
  assert.deepEqual(Buffer.from(variable.payload), written);
  const { fields } = result;
  assert.deepEqual([Buffer.from(variable.name).toString('hex'),
                    Buffer.from(variable.comment).toString('hex')],
                   [fields.name.hex, fields.comment.hex]);
  assert.deepEqual([variable.typeId, variable.version, variable.archived],
                   [fields.type, fields.version, fields.archived === 1]);
  return [variable, result];
}

for (const c of support.CASES.extract) {
  test(`extract: ${c.what}`, () => {
    const data = support.make(c.data);
    if (c.refused) {
      assert.throws(() => wrap8x.extract(data), support.REFUSED[c.refused]);
      assert.throws(() => wrap8x.inspect(data), support.REFUSED[c.refused]);
      expectUsable();
      return;
    }
    const [variable, result] = expectExtracted(data, c.status ?? support.SUCCEEDED);
    if (variable === null) {
      assert.equal(result.reason, c.reason);
    } else {
      expectStored(variable, c.stored ?? {});
    }
  });
}

const corpus = support.corpus();
test('every real file', { skip: corpus.skip }, async (t) => {
  for (const row of corpus.rows) {
    await t.test(row.file, () => {
      const data = corpus.read(row);
      const probe = support.runNative(['X', '-mode', 'from'], data);
      const [variable, result] = expectExtracted(data, (probe.stdout || probe.stderr).trim());
      if (variable === null) return;
      assert.deepEqual([row.signature_ok, row.checksum_ok], ['yes', 'yes']);
      // The manifest writes a byte outside ASCII as \xNN.
      const name = row.name.replace(/\\x([0-9A-Fa-f]{2})/g,
                                    (_, hex) => String.fromCharCode(parseInt(hex, 16)));
      assert.deepEqual(variable.name, Uint8Array.from(name, (c) => c.charCodeAt(0)));
      // Listed for programs and appvars; for another type, the payload is
      // the rest of the data section.
      const payloadLength = row.payload_length === '' ? Number(row.D) - 19
                                                      : Number(row.payload_length);
      assert.deepEqual([variable.typeId, variable.version, variable.payload.length],
                       [Number(row.type), Number(row.version), payloadLength]);
      assert.equal(variable.archived, parseInt(row.flag, 16) !== 0);
      assert.ok(result.parts.every((part) => part.check !== 0));
    });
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
