// What the page takes of fflate for its "Download all": the zip writer
// alone. The web build bundles this file with esbuild (bundle_zip.js) into
// the page's zip.js, which defines wrap8xZip.zipSync().
export { zipSync } from 'fflate';
