#include "variable_file.h"

#include <algorithm>

namespace {

constexpr uint8_t MARKER[MARKER_SIZE] = {0x1A, 0x0A, 0x00};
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
  output.append_word(n + DATA_SECTION_OVERHEAD);

  const uint32_t start = output.length();
  output.append_word(header.header_size)
      .append_word(n + VARIABLE_DATA_OVERHEAD);
  output.append_byte(header.type_id);
  normalize_name(header.name);
  output.append_bytes(header.name.data(), NAME_SIZE);
  output.append_byte(header.version);
  output.append_byte(header.archived != 0 ? FLAG_ARCHIVED : 0);
  output.append_word(n + VARIABLE_DATA_OVERHEAD).append_word(n);
  output.append_buffer(input);
  output.append_word(output.sum_range(start, output.length()));
  return output.is_good();
}

namespace {

// The signature and the first two marker bytes. Link software writes other
// values than 0 into the third marker byte, so it is not checked.
bool read_file_header_start(ByteBuffer& input) {
  uint8_t start[SIGNATURE_SIZE + sizeof MARKER];
  if (!input.read_bytes(start, sizeof start).is_good()) return false;
  return std::equal(start, start + SIGNATURE_SIZE,
                    reinterpret_cast<const uint8_t*>(FILE_SIGNATURE)) &&
         start[SIGNATURE_SIZE] == MARKER[0] &&
         start[SIGNATURE_SIZE + 1] == MARKER[1];
}

// D minus the variable data length: ENTRY_OVERHEAD for an entry with the
// version and flag bytes, SHORT_ENTRY_OVERHEAD for one without them (which
// must declare H = 11), and 0 when the lengths fit neither layout.
int32_t entry_overhead(uint32_t h, int32_t d, uint32_t l) {
  constexpr int32_t long_gap = ENTRY_OVERHEAD;
  constexpr int32_t short_gap = SHORT_ENTRY_OVERHEAD;
  const int32_t length = static_cast<int32_t>(l);
  if (length == d - long_gap) return long_gap;
  if (h == SHORT_ENTRY_HEADER_SIZE && length == d - short_gap) return short_gap;
  return 0;
}

// The entry header from H through the flag byte into `header`, with the
// version and flag only for the long layout; sets `overhead` to D minus the
// variable data length. False when H is neither 11 nor 13 or the variable
// data length fits neither layout.
bool read_entry_header(ByteBuffer& input, int32_t d, VariableHeader& header,
                       int32_t& overhead) {
  uint32_t h = 0;
  input.read_word(h);
  if (h != ENTRY_HEADER_SIZE && h != SHORT_ENTRY_HEADER_SIZE) return false;
  header.header_size = static_cast<uint8_t>(h);
  uint32_t l = 0;
  input.read_word(l);
  overhead = entry_overhead(h, d, l);
  if (overhead == 0) return false;
  const bool long_entry = overhead == static_cast<int32_t>(ENTRY_OVERHEAD);

  input.read_byte(header.type_id);
  input.read_bytes(header.name.data(), NAME_SIZE);
  replace_byte(NAME_SIZE, header.name.data(), '[', '_');
  uint8_t flag = 0;
  header.version = 0;
  if (long_entry) input.read_byte(header.version).read_byte(flag);
  header.archived = static_cast<uint8_t>(flag >> 7);
  return true;
}

// The repeated variable data length and the payload length, each checked
// against the entry's length L, then the payload into `output`.
bool read_payload(ByteBuffer& input, int32_t entry_length, ByteBuffer& output) {
  uint32_t l = 0;
  input.read_word(l);
  if (static_cast<int32_t>(l) != entry_length) return false;
  uint32_t p = 0;
  input.read_word(p);
  if (static_cast<int32_t>(p) !=
      entry_length - static_cast<int32_t>(VARIABLE_DATA_OVERHEAD)) {
    return false;
  }
  input.read_into(output, p);
  return true;
}

// The checksum word against the sum of the data section read since `start`.
bool read_checksum_matches(ByteBuffer& input, uint32_t start) {
  const uint16_t sum = input.sum_range(start, input.read_pos());
  uint32_t checksum = 0;
  input.read_word(checksum);
  return checksum == sum;
}

}  // namespace

// A short read past the signature only sets `underflow`; the fields read
// after it are judged together at the end.
bool decode_variable_file(VariableHeader& header, ByteBuffer& input,
                          ByteBuffer& output) {
  if (!read_file_header_start(input)) return false;
  input.read_bytes(header.comment.data(), COMMENT_SIZE);
  uint32_t word = 0;
  input.read_word(word);
  const int32_t d = static_cast<int32_t>(word);
  const uint32_t start = input.read_pos();

  int32_t overhead = 0;
  if (!read_entry_header(input, d, header, overhead)) return false;
  if (!read_payload(input, d - overhead, output)) return false;
  if (!read_checksum_matches(input, start)) return false;
  return input.is_good() && output.is_good();
}
