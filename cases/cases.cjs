// The cases that every door is held to, and the real files of the corpus,
// as cases/make_cases.py writes them into the build tree (expected.json
// beside this copy of cases/cases.cjs), for the tests of the page, its
// module and the npm package. A case:
//
//   what      its words
//   options   the texts as the module's convert() takes them (name, type,
//             mem, version, comment, mode, inputName; null for none), or
//             null where a text is bytes that are no UTF-8 string
//   of        the path that the program is given with -of, or null
//   input     the input bytes (a Uint8Array), or null for a package's value
//   inputAs   'other' where a package is given them as an ArrayBuffer
//   result    the members of the C API's JSON result that the case fixes,
//             or null for a case of a package alone
//   output    the output bytes that it must give (a Uint8Array, empty for
//             none)
//   package   { call: 'wrap' or 'extract', options, input, refused }: the
//             package's call that says the same (options with strings,
//             booleans, whole numbers, and a value as it is; input where
//             the package is given a value that is no bytes), or null
//   manifest  for a real file, its row of MANIFEST.tsv
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const expected = JSON.parse(
    fs.readFileSync(path.join(__dirname, 'expected.json'), 'utf8'));

// A text of expected.json: a string, the bytes of {"hex"} as a Uint8Array,
// {"value": V} as V, or null.
function text(form) {
  if (form === null || typeof form !== 'object') return form;
  if ('value' in form) return form.value;
  return Uint8Array.from(form.hex.split(' '), (byte) => parseInt(byte, 16));
}

const isBytes = (value) => value instanceof Uint8Array;

function bytes(file) {
  if (file === null) return new Uint8Array(0);
  return new Uint8Array(fs.readFileSync(path.resolve(__dirname, file)));
}

const TEXTS = { name: 'name', type: 'type', mem: 'mem', version: 'version',
                comment: 'comment', mode: 'mode', inputName: 'input_name' };

function caseOf(entry) {
  let options = null;
  if (entry.texts) {
    options = Object.fromEntries(Object.entries(TEXTS).map(
        ([option, member]) => [option, text(entry.texts[member])]));
    if (Object.values(options).some(isBytes)) options = null;
  }
  const call = entry.package && {
    ...entry.package,
    options: Object.fromEntries(Object.entries(entry.package.options).map(
        ([option, value]) => [option, text(value)])),
    input: entry.package.input ? text(entry.package.input) : undefined,
  };
  return {
    what: entry.what, options, of: text(entry.texts?.of ?? null),
    input: entry.input === null ? null : bytes(entry.input),
    inputAs: entry.input_as, result: entry.result, output: bytes(entry.output),
    package: call, manifest: entry.manifest,
  };
}

// Whether any of these texts is bytes, which a door of strings cannot take.
const hasBytes = (options) => Object.values(options).some(isBytes);

// Asserts that `given` holds what `wanted` does: the same value, or for an
// object the same value for each of its members (a later version may add
// others).
function assertHolds(given, wanted, member) {
  if (wanted === null || typeof wanted !== 'object' || Array.isArray(wanted) ||
      given === null || typeof given !== 'object') {
    assert.deepEqual(given, wanted, member);
    return;
  }
  for (const [key, value] of Object.entries(wanted)) {
    assertHolds(given[key], value, `${member}.${key}`);
  }
}

// Asserts that a result of the C API's JSON (the module's convert(), a
// package's inspect()) holds each member that the case fixes, but those
// named in `unfixed`: the notice by its kind, the parts as [name, offset,
// size, value, check].
function assertResult(result, c, unfixed = []) {
  for (const [member, wanted] of Object.entries(c.result)) {
    if (unfixed.includes(member)) continue;
    if (member === 'notice') {
      assert.equal(result.notice?.kind ?? null, wanted, 'notice');
    } else if (member === 'parts') {
      assert.deepEqual(result.parts.map((part) => [
        part.name, part.offset, part.size, part.value, part.check]), wanted);
    } else {
      assertHolds(result[member], wanted, member);
    }
  }
}

module.exports = {
  limits: expected.limits,
  cases: expected.cases.map(caseOf),
  corpus: { skip: expected.corpus.skip, cases: expected.corpus.cases.map(caseOf) },
  hasBytes, assertResult,
};
