// The package installed from its .tgz, under node: every case of the table
// that a call of the package says, and every real file (cases/), each held
// to what the case says it must give, byte for byte, line for line and field
// for field.
import assert from 'node:assert/strict';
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
