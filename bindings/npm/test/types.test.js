// The package's declarations (index.d.ts) as a TypeScript user meets them:
// `tsc --noEmit` on a typed example that imports 'wrap8x' from the fresh
// folder, with TypeScript as test/package-lock.json pins it. The example
// marks what must not type-check with @ts-expect-error, which tsc reports
// where it does.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';

import * as support from './support.js';

const here = path.dirname(fileURLToPath(import.meta.url));

test('tsc --noEmit passes on the typed example', () => {
  const tsc = support.tools.resolve('typescript/bin/tsc');
  const run = spawnSync(process.execPath, [tsc, '--noEmit', '-p', path.join(here, 'tsconfig.json')],
                        { cwd: here, encoding: 'utf8' });
  assert.equal(run.status, 0, run.stdout + run.stderr);
});
