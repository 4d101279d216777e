#include "words.h"

size_t utf8_sequence(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = 0;
  // The second byte's range, narrower after some leads: no overlong form,
  // no surrogate, nothing past U+10FFFF.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
    return 0;
  }
  for (size_t i = 2; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

Words& Words::number(int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) *this << '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) *this << ',';
    *this << digits[i];
  }
  return *this;
}

Words& Words::hex_bytes(std::span<const uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) *this << ' ';
    hex_byte(bytes[i]);
  }
  return *this;
}

Words& Words::readable(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    if (const size_t length = utf8_sequence(bytes, i)) {
      *this << bytes.substr(i, length);
      i += length - 1;
    } else if (byte >= 0x20 && byte <= 0x7E) {
      *this << bytes[i];
    } else {
      *this << "\\x";
      hex_byte(byte);
    }
  }
  return *this;
}

Words& Words::quoted(std::string_view bytes) {
  return *this << '"' << display_form(bytes) << '"';
}
