// Run by the web build (web/CMakeLists.txt) with NODE_PATH at the build
// tree's node_modules: node minify.js INPUT OUTPUT writes INPUT (page.js,
// page.css or the module's wrap8x.js) minified by esbuild, which makes the
// page's folder about a fifth smaller; the sources keep their comments.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const esbuild = require('esbuild');

const [input, output] = process.argv.slice(2);
const { code } = esbuild.transformSync(fs.readFileSync(input, 'utf8'), {
  loader: path.extname(input) === '.css' ? 'css' : 'js',
  minify: true,
  charset: 'ascii',
  legalComments: 'none',
  logLevel: 'warning',
});
fs.writeFileSync(output, code);
