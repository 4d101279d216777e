// The command line's conversion on memory, for a front end that has no files
// (the browser page's WebAssembly module, the Python and npm packages): the
// same parser, default names, header, converter and status lines as the
// wrap8x program, with the input given as bytes and the output kept for the
// caller. No rule of the command line is restated here: the options are
// handed to parse_command_line as the arguments a user would type, and
// run_conversion does the rest.
//
// One call converts; its result holds the output bytes and one JSON text of
// everything else. wrap8x_describe() gives the core's words, lists and
// limits. Both texts are printable ASCII, and stable: a later version adds
// members, and never changes what one means. Texts given are zero-terminated
// and taken byte for byte as the arguments a user would type. Every pointer
// that a function returns stays valid until the result it came from is freed
// (wrap8x_describe()'s for the life of the program).
#ifndef WRAP8X_C_API_C_API_H_
#define WRAP8X_C_API_C_API_H_

#include <stdint.h>

// Exported from the WebAssembly module, and kept although nothing in C++
// calls it.
#ifdef __EMSCRIPTEN__
#define WRAP8X_API __attribute__((used, visibility("default")))
#else
#define WRAP8X_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// One conversion's output and its JSON text.
typedef struct Wrap8xResult Wrap8xResult;

// Runs the conversion that
//
//   wrap8x -type TYPE -mem MEM -version VERSION -comment COMMENT -mode MODE
//   -if INPUT_NAME NAME
//
// would run with the input file's bytes being the `input_length` bytes at
// `input`, in that order of arguments. A null text leaves that argument (the
// name, or the option with its value) out, as a user who typed nothing
// there; an empty text is an empty argument. The name comes last, so that
// one that begins with "-" is refused (as an option without a value)
// instead of taking the next argument for its value. `input_name` is the name
// that the input file has for its user (a file dropped on the page, say), which
// the command line would read: it changes nothing in the conversion, and
// tells with the bytes what the file is (the JSON's notice). The output paths
// are derived as the command line derives them and are not opened: the
// output stays in the result, under the name that its JSON gives. Never
// null; free it with wrap8x_free().
WRAP8X_API Wrap8xResult* wrap8x_convert(const char* name, const char* type,
                                        const char* mem, const char* version,
                                        const char* comment, const char* mode,
                                        const char* input_name,
                                        const uint8_t* input,
                                        uint32_t input_length);

// Everything about the conversion but its output, as one JSON object:
//
//   {"outcome": 0, "outcome_word": "succeeded",
//    "status": "Conversion succeeded.",
//    "notice": null, "reason": "", "detail": "",
//    "direction": "to", "file_name": "HELLO.8xp", "output_length": 90,
//    "fields": {"name": {"display": "HELLO", "hex": "48454c4c4f"},
//               "comment": {"display": "", "hex": ""},
//               "type": 6, "type_word": "protprgm", "version": 0,
//               "archived": 0, "header_size": 13, "payload_length": 14},
//    "name_warning": "",
//    "parts": [{"name": "signature", "label": "Signature", "offset": 0,
//               "size": 8, "present": 8, "value": "\"**TI83F*\"",
//               "check": 1}, ...],
//    "limits": {...as wrap8x_describe() gives them...}}
//
// outcome, outcome_word, status: the outcome's number, keyword and status
//   line, as wrap8x_describe()'s "outcomes" list them.
// notice: what to say first about the file, before the status line; null
//   where there is nothing. {"kind", "title", "text", "next", "hold",
//   "marked"}: a keyword of what the file is, the same in a few words, in a
//   sentence or two with the figures, and what to do (all in English); hold,
//   true for a file that none of what wrapping and extracting are for, which
//   a door should not wrap or extract unless its user asks for it; marked,
//   the two parts whose lengths disagree, each {"part", "fits"}, fits
//   whether the length fits the file's size (null where neither does). The
//   kinds, from the input's name and first bytes, held: "empty",
//   "other_model" (a variable file of another calculator), "group",
//   "other_type" (a TI-83 Plus variable other than a program or application
//   variable), "flash" (a flash application or operating system), "archive",
//   "image", "document", "source" (text named like a variable file: a
//   program's source), "misnamed" (a file named like a variable file that
//   does not begin like one). For a file read: "variable" (it read, and is
//   ready as it is), "not_variable", "damaged", "cut_short".
// reason, detail: why the conversion ended as it did, beyond its status
//   line, as a keyword and in plain English words with the figures (one or
//   two sentences); both empty where there is nothing more to say. The
//   keywords:
//     bad parameters:    "no_name", "name_is_option" (a name that begins
//                        with "-"), "bad_value" (of -type, -mem or -mode);
//                        and, for arguments that wrap8x_convert() does not
//                        make, "unknown_option", "missing_value",
//                        "extra_argument"
//     can't read:        "input_too_large"
//     conversion failed: "payload_too_large", and for the direction from
//                        the decoder's checks: "signature", "marker",
//                        "lengths" (the entry header size or a length that
//                        disagrees), "checksum", "cut_short"
//     succeeded:         "comment_cut" (a comment longer than the file
//                        keeps), "trailing_bytes" (bytes after a file's
//                        checksum)
// direction: "to" or "from", as the arguments chose it (as far as they were
//   read, for bad parameters).
// file_name: the output path that the command line derives, the file name
//   to save the output under; "" for bad parameters. It holds the bytes of
//   the name given, read as UTF-8 (see json_writer.h).
// output_length: the length of the output, none unless the conversion
//   succeeded.
// fields: null unless the conversion succeeded; else the fields of the file
//   read (from) or of the file made, decoded again (to). name is the name
//   field's bytes up to its first zero byte, every "[" read back as "_";
//   comment the comment field's bytes up to its first zero byte, without the
//   padding spaces at its end. Each as "hex", its bytes in lower-case
//   hexadecimal, and as "display", printable ASCII that reads back to exactly
//   those bytes: each byte from 0x20 to 0x7E stands for itself, but for the
//   backslash, which is written as two; every other byte is written \xNN,
//   with two upper-case hexadecimal digits (the name bytes E9 54 as "\xE9T").
//   type_word is the type's -type value, or "" for another type; archived is
//   0 or 1.
// name_warning: after a file was made, what to warn of about the name it
//   stores, in words; empty when nothing. That it differs from the name given
//   (cut to the field, or a "[" read back as "_"), or that it is empty,
//   begins with a digit, or holds characters other than capital letters,
//   digits and "_", which the calculator may not accept. A warning only: the
//   file is the command line's all the same.
// parts: the variable file laid out part by part, as the decoder read it:
//   the input in the direction from (whether it decoded or not), the output
//   in the direction to. After a check that failed, the parts end with the
//   one that failed it, and one part "unread" holds the rest; after a good
//   file, one part "trailing" holds any bytes after the checksum. Empty for a
//   conversion that read no file or made none. Each part's name ("signature",
//   "marker", "comment", "data_length", "entry_header_size",
//   "variable_data_length", "type", "name", "version", "flag",
//   "variable_data_length_again", "payload_length", "payload", "checksum",
//   "trailing", "unread") and label in English; where it lies in the file,
//   how many bytes the layout gives it, and how many of them the file holds
//   (fewer where it is cut short); its value, what its bytes stand for
//   ("1,019", "0x80: archived", a name in the display form between double
//   quotes), empty for a part the file does not hold whole; and check: 1
//   where the decoder checked the part and it was right (the signature, the
//   marker, the entry header size, the three lengths, the checksum), 0 for
//   the part whose check failed, -1 for a part not checked.
// limits: as wrap8x_describe() gives them.
WRAP8X_API const char* wrap8x_json(const Wrap8xResult* result);

// The bytes the command line would have written (none unless the conversion
// succeeded).
WRAP8X_API const uint8_t* wrap8x_output(const Wrap8xResult* result);
WRAP8X_API uint32_t wrap8x_output_length(const Wrap8xResult* result);

WRAP8X_API void wrap8x_free(Wrap8xResult* result);

// The core's words, lists and limits, as one JSON object:
//
//   {"version": "2.0.0",
//    "options": [{"word": "if", "value": "path"}, ...,
//                {"word": "mem", "value": "keyword",
//                 "keywords": ["ram", "arc"], "sets": [0, 1],
//                 "default": "ram"}, ...],
//    "types": [{"word": "prgm", "id": 5, "name": "program",
//               "extension": ".8xp"}, ...],
//    "other_type_extension": ".8x_", "raw_extension": ".bin",
//    "stdio_name": ".", "signature": "**TI83F*",
//    "outcomes": [{"number": 0, "word": "succeeded",
//                  "status": "Conversion succeeded."}, ...],
//    "limits": {"buffer_capacity": 65536, "read_limit": 65537,
//               "max_payload": 65460, "name_size": 8, "comment_size": 42}}
//
// version: the version of wrap8x.
// options: in the order the parser compares their words; each value one of
//   "path", "number", "text" and "keyword" (then with its keywords in the
//   order compared, and what each sets: the archived flag for -mem, the type
//   id for -type, 0 for to and 1 for from for -mode), and default the value
//   that leaving the option out amounts to (none for -if and -of, whose
//   paths are derived).
// types: the values of -type, with the type id that each stores, what the
//   calculator calls such a variable (in small letters) and the extension of
//   its file; a file of another type id is named with
//   other_type_extension, and a raw binary with raw_extension.
// stdio_name: the path that stands for standard input or output.
// signature: what every variable file begins with.
// outcomes: every outcome, by number, with its keyword and status line.
// limits: the capacity of the input and output buffers (the largest input,
//   and the largest variable file, that a conversion takes), the most input
//   bytes that a conversion looks at (one more than the buffer holds tells it
//   that the input does not fit: bytes past these change nothing), the
//   largest payload whose variable file fits in the buffer, and the sizes of
//   a variable file's name and comment fields.
WRAP8X_API const char* wrap8x_describe(void);

#ifdef __cplusplus
}
#endif

#endif  // WRAP8X_C_API_C_API_H_
