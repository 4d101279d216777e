// A build script's use of the package, typed: checked by `tsc --noEmit`
// (types.test.js) against the declarations that the package ships.
import { ConversionError, load, type Variable, type Wrap8x } from 'wrap8x';

const wrap8x: Wrap8x = await load();
const file: Uint8Array = wrap8x.wrap(new Uint8Array([0xef, 0x7b]), {
  name: 'HELLO', type: 'prgm', archived: true, version: 1, comment: 'made by a script',
});
const variable: Variable = wrap8x.extract(file);
const payload: Uint8Array = variable.payload;
const typeId: number = variable.typeId;
try {
  wrap8x.extract(payload);
} catch (error) {
  if (error instanceof ConversionError) {
    const words: string[] = [error.status, error.reason, error.detail];
    console.log(words, typeId);
  }
}
// @ts-expect-error: a name is required.
wrap8x.wrap(payload, { type: 'appv' });
// @ts-expect-error: the payload is bytes, not text.
wrap8x.wrap('HELLO', { name: 'HELLO' });
// @ts-expect-error: not a value of -type.
wrap8x.wrap(payload, { name: 'HELLO', type: 'PRGM' });
const types: string[] = wrap8x.describe().types.map((type) => type.word);
const checks: number[] = wrap8x.inspect(file).parts.map((part) => part.check);
console.log(checks, wrap8x.inspect(payload).fields?.name.display);
console.log(types, wrap8x.version);
