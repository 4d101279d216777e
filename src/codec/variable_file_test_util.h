// For the tests of every layer that builds on the codec: a header as the
// driver fills it, and the file that the encoder makes of a payload (whose
// bytes the codec's own tests check exactly).
#ifndef WRAP8X_CODEC_VARIABLE_FILE_TEST_UTIL_H_
#define WRAP8X_CODEC_VARIABLE_FILE_TEST_UTIL_H_

#include <algorithm>
#include <cstring>
#include <string>

#include "byte_buffer.h"
#include "test_util.h"
#include "variable_file.h"

// Copies `text` with its zero terminator into a field, as much as fits, and
// fills the rest of the field with junk that must not reach the file.
template <size_t N>
void set_field(std::array<uint8_t, N>& field, const std::string& text) {
  field.fill(0xCC);
  std::memcpy(field.data(), text.c_str(), std::min(text.size() + 1, N));
}

inline VariableHeader make_header(const std::string& name,
                                  const std::string& comment = "",
                                  uint8_t type_id = TYPE_PROTECTED_PROGRAM) {
  VariableHeader header;
  set_field(header.comment, comment);
  set_field(header.name, name);
  header.type_id = type_id;
  return header;
}

// What the encoder makes of `payload` under `header`; `ok`, where given,
// says whether it succeeded.
inline Bytes encode(VariableHeader header, const Bytes& payload,
                    bool* ok = nullptr) {
  ByteBuffer input(BUFFER_CAPACITY);
  fill(input, payload);
  ByteBuffer output(BUFFER_CAPACITY);
  const bool result = encode_variable_file(header, input, output);
  if (ok != nullptr) *ok = result;
  return contents(output);
}

// The file of `payload` for a variable with this name and type, every other
// field at the command line's default.
inline Bytes encoded(const std::string& name, const Bytes& payload,
                     uint8_t type_id = TYPE_PROTECTED_PROGRAM) {
  bool ok = false;
  const Bytes file = encode(make_header(name, "", type_id), payload, &ok);
  EXPECT_TRUE(ok);
  return file;
}

#endif  // WRAP8X_CODEC_VARIABLE_FILE_TEST_UTIL_H_
