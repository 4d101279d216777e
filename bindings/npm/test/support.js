// What the npm package's tests share: the cases that every door is held to
// (cases/cases.cjs, as the build makes them: WRAP8X_CASES), and the native
// wrap8x. Set by ctest (bindings/npm/CMakeLists.txt): WRAP8X_CASES,
// WRAP8X_NATIVE, WRAP8X_CHROMIUM, WRAP8X_NPM_TOOLS.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const require = createRequire(import.meta.url);
export const cases = require(path.join(process.env.WRAP8X_CASES, 'cases.cjs'));
export const NATIVE = process.env.WRAP8X_NATIVE;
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
