// wrap8x in a browser, through a bundler: the module fetches wrap8x.wasm
// from beside itself (for a bundle, beside the bundle).
import createWrap8x from './wrap8x.js';
import { overModule, SILENT } from './wrap8x_package.js';

export { ConversionError } from './wrap8x_package.js';

/** An instance of wrap8x, ready to convert. */
export async function load() {
  return overModule(await createWrap8x(SILENT));
}
