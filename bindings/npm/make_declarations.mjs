// Writes the package's index.d.ts from index.d.ts.in, with the values of
// -type as the built module's wrap8x_describe() gives them, so that the
// declarations follow the core without restating it.
// An ES module by its name: Node.js 18, Debian 12's, reads a .js file
// outside a package marked "type": "module" as CommonJS.
//   node make_declarations.mjs PACKAGE_DIR TEMPLATE OUTPUT
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, template, output] = process.argv.slice(2);
const { load } = await import(pathToFileURL(path.join(packageDir, 'node.js')).href);
const { types } = (await load()).describe();
const words = types.map((type) => JSON.stringify(type.word)).join(' | ');
fs.writeFileSync(output, fs.readFileSync(template, 'utf8').replace('@WRAP8X_TYPE_WORDS@', words));
