// The package's API over an instance of the module, wrap8x.js: the C API of
// src/c_api/c_api.h with the page's JavaScript face (web/module_api.js).
// Nothing here decides anything about a conversion: the arguments are the
// command line's, the C API judges them, and its result is read as it
// comes. index.js and node.js make the instance, each in its own way.

// What the module would print, which is nothing that the host's user is to
// read: where a conversion runs out of memory, its "Aborted()", for a call
// that the package answers with a ConversionError all the same.
const ignore = () => {};
export const SILENT = { print: ignore, printErr: ignore };

/** A conversion that the wrap8x program would end with a failure. */
export class ConversionError extends Error {
  constructor(status, reason, detail) {
    super([status, detail].filter(Boolean).join(' '));
    this.name = 'ConversionError';
    this.status = status;
    this.reason = reason;
    this.detail = detail;
  }
}

function kindOf(value) {
  return value === null ? 'null' : typeof value;
}

// The bytes of a Uint8Array, an ArrayBuffer or another view of one.
function bytesOf(value, what) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (ArrayBuffer.isView(value)) {
    return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
  }
  throw new TypeError(`${what} must be a Uint8Array, an ArrayBuffer or a ` +
                      `view of one, not ${kindOf(value)}`);
}

// A text as an argument of the command line (undefined: not given), which
// the module takes as UTF-8: a lone surrogate has no UTF-8, and would come
// out as other bytes.
function textOf(value, what) {
  if (value === undefined) return undefined;
  if (typeof value !== 'string') {
    throw new TypeError(`${what} must be a string, not ${kindOf(value)}`);
  }
  if (value.includes('\0')) {
    throw new RangeError(`${what} holds a NUL character, which no command ` +
                         'line can pass');
  }
  const lone = /[\uD800-\uDFFF]/u.exec(value);
  if (lone) {
    const unit = lone[0].charCodeAt(0).toString(16).toUpperCase();
    throw new RangeError(`${what} holds a lone surrogate (U+${unit} at ` +
                         `${lone.index}), which UTF-8 cannot encode`);
  }
  return value;
}

// The -version text of an integer of any size. The command line reads a
// number's decimal digits modulo 2^32 (parse_decimal), so that the remainder
// gives what the whole number would: its text is short however large the
// number.
function versionOf(value) {
  if (value === undefined) return undefined;
  if (typeof value === 'bigint') return BigInt.asUintN(32, value).toString();
  if (typeof value !== 'number') {
    throw new TypeError(`version must be a number, not ${kindOf(value)}`);
  }
  if (!Number.isInteger(value)) {
    throw new RangeError(`version must be an integer, not ${value}`);
  }
  return BigInt.asUintN(32, BigInt(value)).toString();
}

// -mem arc or ram, for true or false alone: any other value, even one that
// JavaScript takes for true, is a mistake.
function archivedOf(value, MEM) {
  if (value === undefined) return undefined;
  if (typeof value !== 'boolean') {
    throw new TypeError(`archived must be true or false, not ${kindOf(value)}`);
  }
  return MEM[value];
}

// The name of the variable in the C API's view of an extraction, from which
// it derives the file name "extracted.bin": the command line needs one, and
// no file is written.
const EXTRACTED = 'extracted';

// The bytes of a field that the C API's JSON gives in hexadecimal.
function fromHex(hex) {
  return Uint8Array.from(hex.match(/../g) ?? [], (byte) => parseInt(byte, 16));
}

// What the package's arguments stand for on the command line, which the C
// API takes as it is and judges: archived is the -mem keyword that sets the
// archived flag (arc) or clears it (ram), extract() is -mode from. Each
// option left out is left out there too.
const FROM = 'from';
function memKeywords(described) {
  const { keywords, sets } = described.options.find((o) => o.word === 'mem');
  return Object.fromEntries(keywords.map((word, i) => [Boolean(sets[i]), word]));
}

export function overModule(module) {
  const described = module.describe();
  const MEM = memKeywords(described);
  function checked(result) {
    if (result.outcome_word !== 'succeeded') {
      throw new ConversionError(result.status, result.reason, result.detail);
    }
    return result;
  }
  function read(data) {
    return module.convert({ name: EXTRACTED, mode: FROM },
                          bytesOf(data, 'data'));
  }
  return {
    version: described.version,
    describe: () => structuredClone(described),
    // The variable file that `wrap8x NAME -type TYPE -mem ram|arc -version
    // VERSION -comment COMMENT` makes of the payload.
    wrap(payload, options) {
      const { name, type, archived, version, comment } = options ?? {};
      const input = bytesOf(payload, 'payload');
      return checked(module.convert({
        name: textOf(name, 'name'),
        type: textOf(type, 'type'),
        mem: archivedOf(archived, MEM),
        version: versionOf(version),
        comment: textOf(comment, 'comment'),
      }, input)).output;
    },
    // The variable that `wrap8x -mode from` finds in a variable file.
    extract(data) {
      const result = checked(read(data));
      const { fields } = result;
      return {
        name: fromHex(fields.name.hex),
        comment: fromHex(fields.comment.hex),
        typeId: fields.type,
        version: fields.version,
        archived: fields.archived === 1,
        payload: result.output,
      };
    },
    // The C API's JSON result for any bytes, valid or not.
    inspect(data) {
      const { output, ...result } = read(data);
      return result;
    },
  };
}
