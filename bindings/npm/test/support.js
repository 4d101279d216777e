// What the npm package's tests share: the table of cases that both packages
// are held to (bindings/cases.json), the bytes its descriptions stand for,
// and the native wrap8x that every case runs through as well. Set by ctest
// (bindings/npm/CMakeLists.txt): WRAP8X_CASES, WRAP8X_NATIVE,
// WRAP8X_CORPUS_DIR, WRAP8X_CHROMIUM, WRAP8X_NPM_TOOLS.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

export const CASES = JSON.parse(fs.readFileSync(process.env.WRAP8X_CASES, 'utf8'));
export const NATIVE = process.env.WRAP8X_NATIVE;
export const CORPUS_DIR = process.env.WRAP8X_CORPUS_DIR ?? '';
export const CHROMIUM = process.env.WRAP8X_CHROMIUM ?? '/usr/bin/chromium';
export const SUCCEEDED = 'Conversion succeeded.';
export const REFUSED = { type: TypeError, value: RangeError };
// The test tools of test/package-lock.json, installed in the build tree.
export const tools = createRequire(path.join(process.env.WRAP8X_NPM_TOOLS, '/'));

if (!NATIVE || !fs.existsSync(NATIVE)) {
  throw new Error(
      `no native wrap8x at "${NATIVE}" (WRAP8X_NATIVE_WRAP8X): the tests ` +
      'compare the package with the wrap8x program built for this machine. ' +
      'Build it with `cmake --workflow --preset release`, which makes ' +
      'build/wrap8x, where the npm preset looks.');
}

// A text of the table: a string, the bytes of {"hex"}, or the value of
// {"not_bytes"}.
export function text(given) {
  if (given !== null && typeof given === 'object') {
    return 'hex' in given ? hexBytes(given.hex) : given.not_bytes;
  }
  return given;
}

// A case whose texts are bytes: the package takes texts as strings.
export function hasByteTexts(wrapOptions) {
  return Object.values(wrapOptions)
      .some((value) => value !== null && typeof value === 'object' && 'hex' in value);
}

function hexBytes(hex) {
  return Uint8Array.from(hex.split(' ').filter(Boolean), (byte) => parseInt(byte, 16));
}

// The bytes, or the value that is none, of a payload or data description.
export function make(given) {
  if ('not_bytes' in given) return given.not_bytes;
  let data;
  if ('counting' in given) {
    const first = given.first ?? 0;
    data = Uint8Array.from({ length: given.counting }, (_, i) => (first + i) % 256);
  } else if ('hex' in given) {
    data = hexBytes(given.hex);
  } else {
    data = programFile(given.file);
    if (given.xor) data[given.xor[0]] ^= given.xor[1];
    data = data.subarray(0, given.cut ?? data.length);
    data = Uint8Array.from([...data, ...hexBytes(given.append ?? '')]);
  }
  return given.as === 'other' ? data.slice().buffer : data;
}

function programFile(name) {
  const given = CASES.files[name];
  const run = runNative(given.command, make(given.payload));
  assert.equal(run.status, 0, name);
  return new Uint8Array(run.written);
}

// Runs the native wrap8x with these arguments on `input` as its input file,
// in a scratch folder: its exit status, standard output and error, and the
// file it wrote (or null).
export function runNative(args, input) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'wrap8x-npm-'));
  try {
    fs.writeFileSync(path.join(dir, 'input'), new Uint8Array(input));
    // Before the arguments, which may end with a name that is an option.
    const run = spawnSync(NATIVE, ['-if', 'input', '-of', 'output', ...args],
                          { cwd: dir, encoding: 'buffer' });
    assert.equal(run.error, undefined, String(run.error));
    const output = path.join(dir, 'output');
    return { status: run.status, stdout: run.stdout.toString('latin1'),
             stderr: run.stderr.toString('latin1'),
             written: fs.existsSync(output) ? fs.readFileSync(output) : null };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What the program does for a case: its status line on the right stream and
// its exit status; the file it wrote.
export function expectNative(args, input, statusLine) {
  const run = runNative(args, input);
  const line = `${statusLine}\n`;
  assert.deepEqual([run.status, run.stdout, run.stderr],
                   statusLine === SUCCEEDED ? [0, line, ''] : [1, '', line]);
  return run.written;
}

// The real files of the corpus, from its MANIFEST.tsv: [] where there is
// none, with the reason.
export function corpus() {
  const manifest = path.join(CORPUS_DIR, 'MANIFEST.tsv');
  if (!fs.existsSync(manifest)) return { rows: [], skip: `no corpus at ${CORPUS_DIR}` };
  const [header, ...lines] = fs.readFileSync(manifest, 'utf8').split('\n').filter(Boolean);
  const columns = header.split('\t');
  const rows = lines.map((line) => Object.fromEntries(
      line.split('\t').map((value, i) => [columns[i], value])));
  return { rows, read: (row) => new Uint8Array(fs.readFileSync(path.join(CORPUS_DIR, row.file))) };
}
