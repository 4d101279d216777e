#include "utf8.h"

Utf8Char decode_utf8(std::string_view bytes, size_t at) {
  const auto lead = static_cast<uint8_t>(bytes[at]);
  if (lead < 0x80) return {lead, 1, true};
  // The bytes that follow the lead, and the range of the first of them:
  // narrower after E0, ED, F0 and F4, which rules out overlong forms, the
  // surrogates and code points past U+10FFFF.
  size_t following = 0;
  uint32_t code = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    following = 1;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    following = 2;
    code = lead & 0x0FU;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    following = 3;
    code = lead & 0x07U;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 1, false};
  }
  size_t length = 1;
  for (size_t i = 1; i <= following; ++i, low = 0x80, high = 0xBF) {
    if (at + i >= bytes.size()) return {0, length, false};
    const auto byte = static_cast<uint8_t>(bytes[at + i]);
    if (byte < low || byte > high) return {0, length, false};
    code = code << 6 | (byte & 0x3FU);
    length = i + 1;
  }
  return {code, length, true};
}
