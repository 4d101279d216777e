// The browser test's page script, bundled by esbuild as a user's bundler
// would: the package from node_modules, its wrap8x.wasm copied beside the
// bundle. It runs the cases that the test hands it and gives back what the
// package answered.
import { ConversionError, load } from 'wrap8x';

function answer(call) {
  try {
    return { bytes: Array.from(call()) };
  } catch (error) {
    if (!(error instanceof ConversionError)) return { thrown: String(error) };
    return { status: error.status, reason: error.reason };
  }
}

window.run = async (cases) => {
  const wrap8x = await load();
  return cases.map(({ call, input, options }) => {
    const bytes = Uint8Array.from(input);
    return call === 'wrap' ? answer(() => wrap8x.wrap(bytes, options))
                           : answer(() => wrap8x.extract(bytes).payload);
  });
};
