// Feeds arbitrary bytes, with arguments taken from their first bytes, to the
// C API that the page and the packages stand on. Besides the sanitizers'
// checks: its JSON text is printable ASCII, one object; an extraction
// succeeds exactly where the decoder takes the bytes, and gives the same
// payload; a file made decodes back to the bytes it was made of.
#include <cstdint>
#include <cstring>
#include <string>

#include "c_api.h"
#include "fuzz_check.h"
#include "variable_file.h"

namespace {

// A text of up to 15 bytes from the front of the input, without zero bytes
// (which no argument holds); null for a length of 15.
const char* take_text(const uint8_t*& data, size_t& size, std::string& text) {
  if (size == 0) return nullptr;
  const size_t length = data[0] & 0x0F;
  ++data;
  --size;
  if (length == 0x0F) return nullptr;
  for (size_t i = 0; i < length && size > 0; ++i, ++data, --size) {
    text.push_back(*data == 0 ? '0' : static_cast<char>(*data));
  }
  return text.c_str();
}

bool decodes(const uint8_t* data, size_t size, ByteBuffer& payload) {
  if (size > BUFFER_CAPACITY) return false;
  ByteBuffer file(BUFFER_CAPACITY);
  if (size > 0) file.append_bytes(data, static_cast<uint32_t>(size));
  VariableHeader header;
  return decode_variable_file(header, file, payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool from = (data[0] & 1) != 0;
  ++data;
  --size;
  std::string name, type, comment, input_name;
  const char* name_text = take_text(data, size, name);
  const char* type_text = take_text(data, size, type);
  const char* comment_text = take_text(data, size, comment);
  const char* input_name_text = take_text(data, size, input_name);

  // An extraction is given nothing that could make its arguments bad but
  // the name.
  Wrap8xResult* result =
      wrap8x_convert(name_text, from ? nullptr : type_text, nullptr, nullptr,
                     from ? nullptr : comment_text, from ? "from" : "to",
                     input_name_text, data, static_cast<uint32_t>(size));
  const std::string json = wrap8x_json(result);
  FUZZ_CHECK(json.size() >= 2 && json.front() == '{' && json.back() == '}');
  for (const char c : json) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  const bool succeeded = json.rfind("{\"outcome\":0,", 0) == 0;
  const uint32_t length = wrap8x_output_length(result);
  const uint8_t* output = wrap8x_output(result);
  FUZZ_CHECK(succeeded || length == 0);

  if (from && name_text != nullptr && name[0] != '-') {
    ByteBuffer payload(BUFFER_CAPACITY);
    FUZZ_CHECK(decodes(data, size, payload) == succeeded);
    FUZZ_CHECK(
        !succeeded ||
        (payload.length() == length &&
         (length == 0 || std::memcmp(payload.data(), output, length) == 0)));
  } else if (!from && succeeded) {
    ByteBuffer payload(BUFFER_CAPACITY);
    FUZZ_CHECK(decodes(output, length, payload));
    FUZZ_CHECK(payload.length() == size &&
               (size == 0 || std::memcmp(payload.data(), data, size) == 0));
  }
  wrap8x_free(result);
  return 0;
}
