// The command line's conversion on memory, for a front end that has no files
// (the browser page's WebAssembly module): the same parser, default names,
// header, converter and status lines as the wrap8x program, with the input
// given as bytes and the output kept for the caller. No rule of the command
// line is restated here: the options are handed to parse_command_line as the
// arguments a user would type, and run_conversion does the rest.
//
// Texts are zero-terminated byte strings. Those given are taken byte for byte
// as the arguments a user would type. Those given back are ASCII (status
// lines, keywords, numbers, a field's display form, the words of a reason or
// a warning), except for the file name, which holds the bytes of the name
// given. A decoded name or comment is
// any bytes a file holds: wrap8x_field_bytes() gives them as they are, and
// wrap8x_field() a display form of them. Every pointer that a function returns
// stays valid until the result it came from is freed (or, for the functions
// without a result, for the life of the program).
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

// One conversion's outcome, output, file name and decoded fields.
typedef struct Wrap8xResult Wrap8xResult;

// Runs the conversion that
//
//   wrap8x NAME -type TYPE -mem MEM -version VERSION -comment COMMENT -mode
//   MODE
//
// would run with the input file's bytes being the `input_length` bytes at
// `input`, in that order of arguments. A null text leaves that argument (the
// name, or the option with its value) out, as a user who typed nothing
// there; an empty text is an empty argument. The output paths are derived as
// the command line derives them and are not opened: the output stays in the
// result, under the name wrap8x_file_name() gives. Never null; free it with
// wrap8x_free().
WRAP8X_API Wrap8xResult* wrap8x_convert(const char* name, const char* type,
                                        const char* mem, const char* version,
                                        const char* comment, const char* mode,
                                        const uint8_t* input,
                                        uint32_t input_length);

WRAP8X_API void wrap8x_free(Wrap8xResult* result);

// 0 succeeded, 1 bad parameters, 2 can't read the input (it holds more than
// the buffer's capacity), 3 conversion failed, 4 can't write the output.
WRAP8X_API int wrap8x_outcome(const Wrap8xResult* result);

// The status line the command line prints for the outcome, without its
// newline: "Conversion succeeded.", "Bad parameters.", ...
WRAP8X_API const char* wrap8x_status(const Wrap8xResult* result);

// The status line of an outcome numbered as wrap8x_outcome() numbers them;
// null for another number.
WRAP8X_API const char* wrap8x_status_line(int outcome);

// The bytes the command line would have written (none unless the conversion
// succeeded).
WRAP8X_API const uint8_t* wrap8x_output(const Wrap8xResult* result);
WRAP8X_API uint32_t wrap8x_output_length(const Wrap8xResult* result);

// The output path the command line derives from the arguments: the file name
// to save the output under, "NAME.8xp" say. Empty when the arguments were
// not valid.
WRAP8X_API const char* wrap8x_file_name(const Wrap8xResult* result);

// The index-th field that a decoded file has, in this order: "name" (the
// name field's bytes up to its first zero byte, every "[" read back as "_"),
// "type" (the type id in decimal), "type_word" (its -type value, such as
// "protprgm", or empty for another type), "version", "archived" ("1" or
// "0"), "header_size", "comment" (the comment field's bytes up to its first
// zero byte, without the padding spaces at its end) and "payload_length".
// Null past the last.
WRAP8X_API const char* wrap8x_field_name(uint32_t index);

// After a successful conversion, a field's bytes as the file holds them
// (for the numbers, their decimal digits), and how many there are: in the
// direction from, of the file read; in the direction to, of the file made,
// decoded again. Null and 0 for any other field, or any other result.
WRAP8X_API const uint8_t* wrap8x_field_bytes(const Wrap8xResult* result,
                                             const char* field);
WRAP8X_API uint32_t wrap8x_field_length(const Wrap8xResult* result,
                                        const char* field);

// The same field for display, as printable ASCII that reads back to exactly
// its bytes: each byte from 0x20 to 0x7E stands for itself, but for the
// backslash, which is written as two; every other byte is written \xNN, with
// two upper-case hexadecimal digits (the name bytes E9 54 as "\xE9T"). Null
// where wrap8x_field_bytes() is.
WRAP8X_API const char* wrap8x_field(const Wrap8xResult* result,
                                    const char* field);

// Why the conversion ended as it did, beyond its status line, as a keyword
// and in plain English words with the figures (ASCII, one or two
// sentences); both empty where there is nothing more to say. The keywords:
//   bad parameters:   "no_name", "name_is_option" (a name that begins with
//                     "-"), "bad_value" (of -type, -mem or -mode)
//   can't read:       "input_too_large"
//   conversion failed: "payload_too_large", and for the direction from the
//                     decoder's checks: "signature", "marker", "lengths" (the
//                     entry header size or a length that disagrees),
//                     "checksum", "cut_short"
//   succeeded:        "comment_cut" (a comment longer than the file keeps),
//                     "trailing_bytes" (bytes after a file's checksum)
WRAP8X_API const char* wrap8x_reason(const Wrap8xResult* result);
WRAP8X_API const char* wrap8x_detail(const Wrap8xResult* result);

// After a file was made: what to warn of about the name it stores (as
// wrap8x_field() "name" gives it), in words; empty when nothing. That it
// differs from the name given (cut to the field, or a "[" read back as
// "_"), or that it is empty, begins with a digit, or holds characters other
// than capital letters, digits and "_", which the calculator may not accept.
// A warning only: the file is the command line's all the same.
WRAP8X_API const char* wrap8x_name_warning(const Wrap8xResult* result);

// The variable file laid out part by part, as the decoder read it: the
// input in the direction from (whether it decoded or not), the file made in
// the direction to. After a check that failed, the parts end with the one
// that failed it, and one part "unread" holds the rest; after a good file,
// one part "trailing" holds any bytes after the checksum. No parts for a
// conversion that read no file or made none.
WRAP8X_API uint32_t wrap8x_part_count(const Wrap8xResult* result);
// The index-th part's keyword ("signature", "marker", "comment",
// "data_length", "entry_header_size", "variable_data_length", "type",
// "name", "version", "flag", "variable_data_length_again",
// "payload_length", "payload", "checksum", "trailing", "unread") and its
// label in English; null past the last.
WRAP8X_API const char* wrap8x_part_name(const Wrap8xResult* result,
                                        uint32_t index);
WRAP8X_API const char* wrap8x_part_label(const Wrap8xResult* result,
                                         uint32_t index);
// Where the part lies in the file, how many bytes the layout gives it, and
// how many of them the file holds (fewer where it is cut short); the bytes
// themselves, `present` of them. 0 and null past the last.
WRAP8X_API uint32_t wrap8x_part_offset(const Wrap8xResult* result,
                                       uint32_t index);
WRAP8X_API uint32_t wrap8x_part_size(const Wrap8xResult* result,
                                     uint32_t index);
WRAP8X_API uint32_t wrap8x_part_present(const Wrap8xResult* result,
                                        uint32_t index);
WRAP8X_API const uint8_t* wrap8x_part_bytes(const Wrap8xResult* result,
                                            uint32_t index);
// What the part's bytes stand for, as ASCII ("1,019", "0x80: archived", a
// name in the display form of wrap8x_field() between double quotes); empty
// for a part the file does not hold whole. Null past the last.
WRAP8X_API const char* wrap8x_part_value(const Wrap8xResult* result,
                                         uint32_t index);
// 1 where the decoder checked the part and it was right (the signature, the
// marker, the entry header size, the three lengths, the checksum), 0 for
// the part whose check failed, -1 for a part not checked.
WRAP8X_API int wrap8x_part_check(const Wrap8xResult* result, uint32_t index);

// The index-th value that the option "mem", "type" or "mode" accepts, in the
// order the parser compares them; null past the last, or for another option.
WRAP8X_API const char* wrap8x_keyword(const char* option, uint32_t index);

// The number that value stands for in a variable file: the archived flag
// (mem) or the type id (type). -1 for the values of mode, which choose a
// direction and stand for no number, and where wrap8x_keyword() gives null.
WRAP8X_API int wrap8x_keyword_code(const char* option, uint32_t index);

// What the command line takes for an option left out, as the text that
// would give it: "mem" "ram", "type" "protprgm", "version" "0", "mode" "to",
// "comment" "". Null for any other option.
WRAP8X_API const char* wrap8x_default(const char* option);

// The version, 0 to 255, that -version TEXT stores.
WRAP8X_API int wrap8x_version_byte(const char* text);

// The most input bytes the command line reads: one more than the buffer
// holds, which tells it that the input does not fit. Bytes past these change
// nothing.
WRAP8X_API uint32_t wrap8x_read_limit(void);

// The capacity of the input and output buffers: the largest input, and the
// largest variable file, that a conversion takes.
WRAP8X_API uint32_t wrap8x_buffer_capacity(void);

// The largest payload whose variable file fits in the buffer.
WRAP8X_API uint32_t wrap8x_max_payload(void);

// The sizes of a variable file's name and comment fields: the most bytes of
// the name and of the comment that a file stores.
WRAP8X_API uint32_t wrap8x_name_size(void);
WRAP8X_API uint32_t wrap8x_comment_size(void);

// The core's words, lists and limits, as one JSON text (printable ASCII),
// valid for the life of the program:
//
//   {"version": "2.0.0",
//    "options": [{"word": "if", "value": "path"}, ...,
//                {"word": "mem", "value": "keyword", "keywords": ["ram",
//                "arc"],
//                 "default": "ram"}, ...],
//    "types": [{"word": "prgm", "id": 5, "extension": ".8xp"}, ...],
//    "other_type_extension": ".8x_", "raw_extension": ".bin",
//    "stdio_name": ".", "signature": "**TI83F*",
//    "outcomes": [{"number": 0, "word": "succeeded",
//                  "status": "Conversion succeeded."}, ...],
//    "limits": {"buffer_capacity": 65536, "read_limit": 65537,
//               "max_payload": 65460, "name_size": 8, "comment_size": 42}}
//
// "options" in the order the parser compares their words, each "value" one
// of "path", "number", "text" and "keyword" (then with its "keywords" in the
// order compared), and "default" the value that leaving the option out
// amounts to (none for -if and -of, whose paths are derived). "types" are
// the values of -type with the type id each stores; a file of another type
// id is named with "other_type_extension". "read_limit" is the most input
// bytes that a conversion looks at: one more than the buffer holds tells it
// that the input does not fit.
WRAP8X_API const char* wrap8x_describe(void);

// 1 when the bytes begin with the variable file signature "**TI83F*", that
// is when the direction to try is from; else 0.
WRAP8X_API int wrap8x_is_variable_file(const uint8_t* bytes, uint32_t length);

#ifdef __cplusplus
}
#endif

#endif  // WRAP8X_C_API_C_API_H_
