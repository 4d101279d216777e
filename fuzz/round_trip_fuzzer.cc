// Encodes a fuzzer-chosen header and payload and decodes the file again: the
// payload must come back exactly and the header as the encoder normalized it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "variable_file.h"

namespace {

// Header fields taken from the front of the input; the rest is the payload.
constexpr size_t HEADER_BYTES = COMMENT_SIZE + NAME_SIZE + 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < HEADER_BYTES || size - HEADER_BYTES > BUFFER_CAPACITY) return -1;
  VariableHeader header;
  std::memcpy(header.comment.data(), data, COMMENT_SIZE);
  std::memcpy(header.name.data(), data + COMMENT_SIZE, NAME_SIZE);
  header.type_id = data[COMMENT_SIZE + NAME_SIZE];
  header.version = data[COMMENT_SIZE + NAME_SIZE + 1];
  header.archived = data[COMMENT_SIZE + NAME_SIZE + 2];
  const uint8_t* payload = data + HEADER_BYTES;
  const uint32_t n = static_cast<uint32_t>(size - HEADER_BYTES);

  ByteBuffer input(BUFFER_CAPACITY);
  input.append_bytes(payload, n);
  ByteBuffer file(BUFFER_CAPACITY);
  VariableHeader normalized = header;
  const bool encoded = encode_variable_file(normalized, input, file);
  FUZZ_CHECK(encoded == (n <= MAX_PAYLOAD));
  if (!encoded) return 0;
  FUZZ_CHECK(file.length() == n + 76);

  // What the encoder did to the header: spaces from the comment's first zero
  // byte, zeros from the name's, every "_" of the name as "[".
  for (size_t i = 0, end = COMMENT_SIZE; i < COMMENT_SIZE; ++i) {
    if (header.comment[i] == 0 && end == COMMENT_SIZE) end = i;
    FUZZ_CHECK(normalized.comment[i] == (i < end ? header.comment[i] : ' '));
  }
  for (size_t i = 0, end = NAME_SIZE; i < NAME_SIZE; ++i) {
    if (header.name[i] == 0 && end == NAME_SIZE) end = i;
    const uint8_t kept = header.name[i] == '_' ? '[' : header.name[i];
    FUZZ_CHECK(normalized.name[i] == (i < end ? kept : 0));
  }

  ByteBuffer output(BUFFER_CAPACITY);
  VariableHeader decoded;
  FUZZ_CHECK(decode_variable_file(decoded, file, output));
  FUZZ_CHECK(output.length() == n);
  FUZZ_CHECK(n == 0 || std::memcmp(output.data(), payload, n) == 0);
  FUZZ_CHECK(decoded.comment == normalized.comment);
  replace_byte(NAME_SIZE, normalized.name.data(), '[', '_');
  FUZZ_CHECK(decoded.name == normalized.name);
  FUZZ_CHECK(decoded.header_size == ENTRY_HEADER_SIZE);
  FUZZ_CHECK(decoded.type_id == header.type_id);
  FUZZ_CHECK(decoded.version == header.version);
  FUZZ_CHECK(decoded.archived == (header.archived != 0 ? 1 : 0));
  return 0;
}
