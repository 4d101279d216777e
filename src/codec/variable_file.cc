#include "codec/variable_file.h"

#include <algorithm>

namespace {

constexpr uint8_t MARKER[] = {0x1A, 0x0A, 0x00};
constexpr uint8_t FLAG_ARCHIVED = 0x80;

// The comment field is padded with spaces from its first zero byte on.
void normalize_comment(std::array<uint8_t, COMMENT_SIZE>& comment) {
  std::fill(std::find(comment.begin(), comment.end(), 0), comment.end(),
            uint8_t{' '});
}

// The name field is padded with zero bytes, and the calculator's character
// set has "[" where ASCII has "_".
void normalize_name(std::array<uint8_t, NAME_SIZE>& name) {
  std::fill(std::find(name.begin(), name.end(), 0), name.end(), uint8_t{0});
  replace_byte(NAME_SIZE, name.data(), '_', '[');
}

}  // namespace

void replace_byte(uint32_t count, uint8_t* bytes, uint8_t from, uint8_t to) {
  std::replace(bytes, bytes + count, from, to);
}

// Every step runs whatever happened before it: a write that does not fit only
// sets `overflow` on the output, and the image is judged once at the end.
bool encode_variable_file(VariableHeader& header, const ByteBuffer& input,
                          ByteBuffer& output) {
  const uint32_t n = input.length();
  output.append_bytes(reinterpret_cast<const uint8_t*>(FILE_SIGNATURE),
                      SIGNATURE_SIZE);
  output.append_bytes(MARKER, sizeof MARKER);
  normalize_comment(header.comment);
  output.append_bytes(header.comment.data(), COMMENT_SIZE);
  // A payload above 65517 bytes makes this word refuse its value.
  output.append_word(n + 19);

  const uint32_t start = output.length();
  output.append_word(header.header_size).append_word(n + 2);
  output.append_byte(header.type_id);
  normalize_name(header.name);
  output.append_bytes(header.name.data(), NAME_SIZE);
  output.append_byte(header.version);
  output.append_byte(header.archived != 0 ? FLAG_ARCHIVED : 0);
  output.append_word(n + 2).append_word(n);
  output.append_buffer(input);
  output.append_word(output.sum_range(start, output.length()));
  return output.is_good();
}
