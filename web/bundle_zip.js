// Run by the web build (web/CMakeLists.txt) with NODE_PATH at the build
// tree's node_modules: node bundle_zip.js ENTRY OUTPUT bundles ENTRY and what
// it takes of fflate into OUTPUT, one minified classic script that defines
// the global wrap8xZip, headed by fflate's version and licence.
'use strict';

const path = require('node:path');
const esbuild = require('esbuild');
const fflate = require('fflate/package.json');

const [entry, output] = process.argv.slice(2);
esbuild.buildSync({
  entryPoints: [entry],
  outfile: output,
  // Where node found esbuild, esbuild finds fflate.
  nodePaths: (process.env.NODE_PATH || '').split(path.delimiter),
  bundle: true,
  minify: true,
  format: 'iife',
  globalName: 'wrap8xZip',
  platform: 'browser',
  target: 'es2017',
  charset: 'ascii',
  legalComments: 'none',
  banner: {
    js: `/* The zip writer of fflate ${fflate.version}, MIT licence ` +
        '(LICENSE.fflate), bundled by esbuild. */',
  },
  logLevel: 'warning',
});
