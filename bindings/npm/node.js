// wrap8x under node: the WebAssembly read from beside this file.
import { readFile } from 'node:fs/promises';

import createWrap8x from './wrap8x.js';
import { overModule, SILENT } from './wrap8x_package.js';

export { ConversionError } from './wrap8x_package.js';

/** An instance of wrap8x, ready to convert. */
export async function load() {
  const wasmBinary = await readFile(new URL('./wrap8x.wasm', import.meta.url));
  return overModule(await createWrap8x({ wasmBinary, ...SILENT }));
}
