// The single-variable file of the TI-83 Plus, and its encoder and decoder.
//
// Layout, for a payload of N bytes. Every word is 16-bit unsigned, least
// significant byte first. D = N + 19 is the length of the data section. The
// constants below derive each sum from the field sizes.
//
//   offset  size  field
//        0     8  signature "**TI83F*"
//        8     3  marker 1A 0A 00 (readers accept any third byte)
//       11    42  comment, padded with spaces, no terminator
//       53     2  data-section length D
//   --- data section: offsets 55 .. 73+N, exactly D bytes ---
//       55     2  entry header size H = 13
//       57     2  variable data length N + 2
//       59     1  type id: 5 program, 6 protected program, 21 appvar
//       60     8  name, padded with zero bytes; "_" is stored as "["
//       68     1  version
//       69     1  flag: 0x80 archived, 0x00 in RAM
//       70     2  variable data length again, N + 2
//       72     2  payload length N
//       74     N  payload
//   --- end of data section ---
//   74 + N     2  checksum: sum of the data section's bytes (0..255 each)
//                 modulo 65536
//
// A whole file is N + 76 bytes. The largest that fits in BUFFER_CAPACITY
// holds a payload of 65460 bytes.
//
// The entry header size counts the bytes from the variable data length
// through the flag. Some files declare H = 11 and lack the version and flag
// bytes; their D is N + 17 and both variable data lengths are D - 15. Others
// declare 11 but carry both bytes, with the lengths of the layout above. The
// decoder tells the two apart by the variable data length.
#ifndef WRAP8X_CODEC_VARIABLE_FILE_H_
#define WRAP8X_CODEC_VARIABLE_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "byte_buffer.h"

inline constexpr char FILE_SIGNATURE[] = "**TI83F*";
inline constexpr uint32_t SIGNATURE_SIZE = 8;
inline constexpr uint32_t MARKER_SIZE = 3;
inline constexpr uint32_t COMMENT_SIZE = 42;
inline constexpr uint32_t WORD_SIZE = 2;
inline constexpr uint32_t TYPE_SIZE = 1;
inline constexpr uint32_t NAME_SIZE = 8;
inline constexpr uint32_t VERSION_SIZE = 1;
inline constexpr uint32_t FLAG_SIZE = 1;

// Everything before the data section: offset 55.
inline constexpr uint32_t DATA_SECTION_START =
    SIGNATURE_SIZE + MARKER_SIZE + COMMENT_SIZE + WORD_SIZE;
// The variable data is the payload length word and the payload: N + 2.
inline constexpr uint32_t VARIABLE_DATA_OVERHEAD = WORD_SIZE;
// The data section minus the variable data (D - L): the entry header size,
// the variable data length, type, name, version, flag and the repeated
// length, 17 bytes. Without version and flag bytes, 15.
inline constexpr uint32_t ENTRY_OVERHEAD = WORD_SIZE + WORD_SIZE + TYPE_SIZE +
                                           NAME_SIZE + VERSION_SIZE +
                                           FLAG_SIZE + WORD_SIZE;
inline constexpr uint32_t SHORT_ENTRY_OVERHEAD =
    ENTRY_OVERHEAD - VERSION_SIZE - FLAG_SIZE;
// The data section minus the payload: D = N + 19.
inline constexpr uint32_t DATA_SECTION_OVERHEAD =
    ENTRY_OVERHEAD + VARIABLE_DATA_OVERHEAD;
// The whole file minus the payload, the checksum word included: N + 76.
inline constexpr uint32_t FILE_OVERHEAD =
    DATA_SECTION_START + DATA_SECTION_OVERHEAD + WORD_SIZE;
static_assert(DATA_SECTION_START == 55 && ENTRY_OVERHEAD == 17 &&
                  SHORT_ENTRY_OVERHEAD == 15 && DATA_SECTION_OVERHEAD == 19 &&
                  FILE_OVERHEAD == 76,
              "the layout above");

// The word stored at `offset` of a file image (least significant byte
// first), for a reader that looks at a file as it lies; the two bytes must
// be there.
[[nodiscard]] inline uint32_t word_at(std::span<const uint8_t> file,
                                      size_t offset) {
  return file[offset] | static_cast<uint32_t>(file[offset + 1]) << 8;
}

// The marker after the signature. Link software writes other values than 0
// into its third byte, so a reader checks only the first
// CHECKED_MARKER_SIZE.
inline constexpr uint8_t MARKER_BYTES[MARKER_SIZE] = {0x1A, 0x0A, 0x00};
inline constexpr uint32_t CHECKED_MARKER_SIZE = 2;

// The flag byte's bit for a variable in the archive.
inline constexpr uint8_t FLAG_ARCHIVED = 0x80;

// The calculator's character set has "[" where ASCII has "_": every "_" of
// a name is stored as "[", and read back as "_".
inline constexpr uint8_t NAME_UNDERSCORE = '_';
inline constexpr uint8_t NAME_STORED_UNDERSCORE = '[';

inline constexpr uint8_t TYPE_PROGRAM = 5;
inline constexpr uint8_t TYPE_PROTECTED_PROGRAM = 6;
inline constexpr uint8_t TYPE_APPVAR = 21;

inline constexpr uint8_t ENTRY_HEADER_SIZE = 13;
inline constexpr uint8_t SHORT_ENTRY_HEADER_SIZE = 11;

// The largest payload whose file still fits in BUFFER_CAPACITY bytes.
inline constexpr uint32_t MAX_PAYLOAD = BUFFER_CAPACITY - FILE_OVERHEAD;

// The descriptive fields of the one variable in a file. `comment` and `name`
// are fixed-size fields, not strings: a shorter text ends with a zero byte
// inside the field, a text that fills it has none.
struct VariableHeader {
  std::array<uint8_t, COMMENT_SIZE> comment{};
  uint8_t header_size = ENTRY_HEADER_SIZE;
  uint8_t type_id = TYPE_PROTECTED_PROGRAM;
  std::array<uint8_t, NAME_SIZE> name{};
  uint8_t version = 0;
  uint8_t archived = 0;
};

// Appends a complete variable file for the payload `input.data()[0, length)`
// to `output`. Normalizes `header.comment` (spaces from its first zero byte
// on) and `header.name` (zeros from its first zero byte on, then every "_"
// as "[") in place. Writes the header's fields as they are, unchecked. False
// when the file did not fit in `output`, or the payload was too large for the
// format's 16-bit lengths.
[[nodiscard]] bool encode_variable_file(VariableHeader& header,
                                        const ByteBuffer& input,
                                        ByteBuffer& output);

// Checks the variable file at `input`'s read position and appends its payload
// to `output`; fills every field of `header` from the file (every "[" of the
// name read back as "_"; version and archived 0 for an entry without them).
// False when the signature, the first two marker bytes, a length or the
// checksum is wrong, or the file is cut short. Bytes after the checksum are
// ignored.
[[nodiscard]] bool decode_variable_file(VariableHeader& header,
                                        ByteBuffer& input, ByteBuffer& output);

// The parts of a variable file, in the order the layout above places them.
enum class FilePart {
  SIGNATURE,
  MARKER,
  COMMENT,
  DATA_LENGTH,
  ENTRY_HEADER,  // its size
  VARIABLE_DATA_LENGTH,
  TYPE,
  NAME,
  VERSION,
  FLAG,
  VARIABLE_DATA_LENGTH_AGAIN,
  PAYLOAD_LENGTH,
  PAYLOAD,
  CHECKSUM,
};

// The decoder's checks in the order it makes them, each on the part of the
// same name (lengths on the part that holds the length found). CUT_SHORT:
// the file ended inside a part the decoder needed. OUTPUT_FULL: the payload
// did not fit in the output.
enum class DecodeCheck {
  NONE,
  SIGNATURE,
  MARKER,
  ENTRY_HEADER,  // its size
  VARIABLE_DATA_LENGTH,
  REPEATED_LENGTH,
  PAYLOAD_LENGTH,
  CHECKSUM,
  CUT_SHORT,
  OUTPUT_FULL,
};

// What the decoder found, for a front end that shows more than the outcome.
struct DecodeReport {
  struct Part {
    FilePart part;
    // Where the layout places it, from the start of the input's bytes.
    uint32_t offset;
    uint32_t size;
    // How many of its bytes the input holds: fewer than `size` where the file
    // is cut short.
    uint32_t present;
  };
  // The parts the decoder reached, in order; after a failed check, the last
  // is the part that failed it.
  std::vector<Part> parts;
  DecodeCheck failed = DecodeCheck::NONE;
  // For a failed length or checksum check, the value the file holds and the
  // one the check wanted (signed: D - 17 is below zero for a D that small).
  // For CUT_SHORT, the file's length and the one its data-section length
  // calls for, or 0 when the file ends before that length. For OUTPUT_FULL,
  // the payload length.
  int64_t found = 0;
  int64_t expected = 0;
  // After a successful decode: how many bytes follow the checksum.
  uint32_t trailing = 0;
};

// decode_variable_file(), which also tells in `report` what it read and
// which check failed. The checks, their order and the result are the same.
[[nodiscard]] bool decode_variable_file(VariableHeader& header,
                                        ByteBuffer& input, ByteBuffer& output,
                                        DecodeReport& report);

// Over `count` bytes at `bytes`, every byte equal to `from` becomes `to`.
void replace_byte(uint32_t count, uint8_t* bytes, uint8_t from, uint8_t to);

#endif  // WRAP8X_CODEC_VARIABLE_FILE_H_
