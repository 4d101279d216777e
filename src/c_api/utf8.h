// UTF-8 as the C API reads the bytes of names, comments and file names: as
// a browser's TextDecoder does, well-formed sequences only (no overlong
// form, no surrogate, nothing past U+10FFFF).
#ifndef WRAP8X_C_API_UTF8_H_
#define WRAP8X_C_API_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

struct Utf8Char {
  // The character, where `valid`.
  uint32_t code;
  // The bytes it takes; where not `valid`, those of the longest start of a
  // sequence that the bytes hold (at least one).
  size_t length;
  bool valid;
};

// The character that begins bytes[at].
Utf8Char decode_utf8(std::string_view bytes, size_t at);

#endif  // WRAP8X_C_API_UTF8_H_
