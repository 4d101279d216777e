// Writes the package's index.d.ts from index.d.ts.in, with the values of
// -type as the built module's wrap8x_describe() gives them, and the
// interfaces of inspect()'s result written from bindings/result.json, the one
// description of it that the Python package's docstrings come from too; and
// the package's README from README.md.in, with the same members and reasons.
// So the declarations follow the core and the C API without restating them.
// An ES module by its name: Node.js 18, Debian 12's, reads a .js file
// outside a package marked "type": "module" as CommonJS.
//   node make_declarations.mjs PACKAGE_DIR TEMPLATE OUTPUT RESULT_JSON
//        README_TEMPLATE README
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, template, output, resultJson, readmeTemplate, readme] =
    process.argv.slice(2);
const { load } = await import(pathToFileURL(path.join(packageDir, 'node.js')).href);
const { types } = (await load()).describe();
const words = types.map((type) => JSON.stringify(type.word)).join(' | ');
const { records, reasons } = JSON.parse(fs.readFileSync(resultJson, 'utf8'));

// A type of result.json (int, list[Part], T | None) as TypeScript writes it.
function tsType(text) {
  const optional = /^(.*) \| None$/.exec(text);
  if (optional) return `${tsType(optional[1])} | null`;
  const listed = /^list\[(.*)\]$/.exec(text);
  if (listed) return `${tsType(listed[1])}[]`;
  return { int: 'number', str: 'string', bool: 'boolean' }[text] ?? text;
}

// The description's words as JavaScript says them.
function jsWords(text) {
  return text.replace(/\bNone\b/g, 'null').replace(/\bTrue\b/g, 'true')
      .replace(/\bFalse\b/g, 'false');
}

function comment(text, indent) {
  const lines = [];
  let line = '';
  for (const word of jsWords(text).replaceAll('*/', '* /').split(' ')) {
    if (line && `${indent} * ${line} ${word}`.length > 78) {
      lines.push(line);
      line = word;
    } else {
      line = line ? `${line} ${word}` : word;
    }
  }
  lines.push(line);
  return [`${indent}/**`, ...lines.map((l) => `${indent} * ${l}`), `${indent} */`].join('\n');
}

const declared = records.map((record) => [
  comment(record.text, ''),
  `export interface ${record.name} {`,
  ...record.members.flatMap((member) => [
    comment(member.text, '  '),
    `  ${member.name}: ${tsType(member.type)};`,
  ]),
  '}',
].join('\n')).join('\n\n');
fs.writeFileSync(output, fs.readFileSync(template, 'utf8')
    .replace('@WRAP8X_TYPE_WORDS@', words).replace('@WRAP8X_RESULT@', declared));

const members = records.map((record) => [
  `**${record.name}**: ${jsWords(record.text)}`,
  '',
  ...record.members.map((member) =>
    `- \`${member.name}\` (${tsType(member.type)}): ${jsWords(member.text)}`),
].join('\n')).join('\n\n');
const listed = reasons.filter((reason) => (reason.only ?? 'npm') === 'npm')
    .map((reason) => `- \`${reason.word}\`: ${reason.text}`).join('\n');
fs.writeFileSync(readme, fs.readFileSync(readmeTemplate, 'utf8')
    .replace('%RESULT%', members).replace('%REASONS%', listed));
