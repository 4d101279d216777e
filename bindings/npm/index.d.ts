// The declarations of the wrap8x package (index.js, node.js).

/** Bytes to convert. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** The options of `wrap8x NAME -type TYPE -mem ram|arc -version VERSION
 * -comment COMMENT`: each left out is the command line's default. */
export interface WrapOptions {
  /** The variable's name (stored as UTF-8). */
  name: string;
  /** A value of -type: "prgm", "protprgm" or "appv". */
  type?: string;
  /** -mem arc (true) or -mem ram (false). */
  archived?: boolean;
  /** -version: its low 8 bits are stored. */
  version?: number | bigint;
  /** The comment (stored as UTF-8). */
  comment?: string;
}

/** The variable of a variable file, as extract() read it. */
export interface Variable {
  /** The name as the file stores it. */
  name: Uint8Array;
  /** The comment as the file stores it. */
  comment: Uint8Array;
  typeId: number;
  version: number;
  archived: boolean;
  payload: Uint8Array;
}

/** A conversion that the wrap8x program would end with a failure. */
export class ConversionError extends Error {
  /** The program's status line, such as "Conversion failed.". */
  readonly status: string;
  /** Why, as a keyword ("checksum", "payload_too_large", ...). */
  readonly reason: string;
  /** Why, in plain words with the figures. */
  readonly detail: string;
}

/** An instance of wrap8x. */
export interface Wrap8x {
  /** The bytes of the variable file that the command line makes of the
   * payload. Throws ConversionError where it fails. */
  wrap(payload: Bytes, options: WrapOptions): Uint8Array;
  /** The variable of a variable file, checked as `-mode from` checks it.
   * Throws ConversionError where it fails. */
  extract(data: Bytes): Variable;
  /** The C API's result for any bytes, valid or not: the outcome, the
   * reason, the fields and the file laid out part by part. */
  inspect(data: Bytes): Record<string, unknown>;
}

/** Makes an instance: the WebAssembly loaded from beside the module. */
export function load(): Promise<Wrap8x>;
