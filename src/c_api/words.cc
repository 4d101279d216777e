/*
 * Formats the C API's words. number() puts a comma before each group of three digits counted from
 * the right. readable() copies well-formed multi-byte UTF-8 and printable ASCII as they are, and
 * writes any other byte as \x and two uppercase hex digits.
 */
#include "words.h"

#include "utf8.h"

size_t utf8_sequence(std::string_view text, size_t at) {
  const Utf8Char read = decode_utf8(text, at);
  // Single-byte characters give 0, so readable() tests ASCII with its own printable range.
  return read.valid && read.length > 1 ? read.length : 0;
}

Words& Words::number(int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) *this << '-';
  for (size_t i = 0; i < digits.size(); ++i) {
    // For 65536 there are five digits, so a comma goes before i = 2, where 5 - 2 = 3, giving
    // 65,536.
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
