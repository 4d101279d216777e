// The text builder of what the C API says (explanation.cc, file_kind.cc):
// numbers with their thousands set off, counts of bytes, hexadecimal and
// quoted bytes, written alike wherever they are said.
#ifndef WRAP8X_C_API_WORDS_H_
#define WRAP8X_C_API_WORDS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "explanation.h"

inline constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The length of the well-formed UTF-8 sequence of more than one byte that
// begins at text[at]; 0 where none does.
inline size_t utf8_sequence(std::string_view text, size_t at) {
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

// A text built piece by piece in one string: far less code, compiled to
// WebAssembly, than chains of std::string's operator+.
class Words {
 public:
  Words& operator<<(std::string_view text) {
    text_.append(text);
    return *this;
  }
  Words& operator<<(char c) {
    text_.push_back(c);
    return *this;
  }
  // A number in decimal, its thousands set off by commas.
  Words& number(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) *this << '-';
    for (size_t i = 0; i < digits.size(); ++i) {
      if (i > 0 && (digits.size() - i) % 3 == 0) *this << ',';
      *this << digits[i];
    }
    return *this;
  }
  // A count of bytes: "1 byte", "65,536 bytes".
  Words& bytes(int64_t count) {
    return number(count) << (count == 1 ? " byte" : " bytes");
  }
  Words& hex_byte(uint8_t byte) {
    return *this << HEX_DIGITS[byte >> 4] << HEX_DIGITS[byte & 0x0F];
  }
  // Bytes as two hexadecimal digits each, a space between them.
  Words& hex_bytes(std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (i > 0) *this << ' ';
      hex_byte(bytes[i]);
    }
    return *this;
  }
  Words& hex_word(int64_t word) {
    const auto value = static_cast<uint32_t>(word);
    *this << "0x";
    return hex_byte(static_cast<uint8_t>(value >> 8))
        .hex_byte(static_cast<uint8_t>(value & 0xFF));
  }
  // Bytes as characters, for words about them: well-formed UTF-8 and
  // printable ASCII as they are, every other byte as \xNN.
  Words& readable(std::string_view bytes) {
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
  // Bytes in their display form (display_form()), between double quotes.
  Words& quoted(std::string_view bytes) {
    return *this << '"' << display_form(bytes) << '"';
  }
  Words& quoted(std::span<const uint8_t> bytes) {
    return quoted(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                   bytes.size()));
  }
  bool empty() const { return text_.empty(); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

#endif  // WRAP8X_C_API_WORDS_H_
