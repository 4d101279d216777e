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
size_t utf8_sequence(std::string_view text, size_t at);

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
  Words& number(int64_t value);
  // A count of bytes: "1 byte", "65,536 bytes".
  Words& bytes(int64_t count) {
    return number(count) << (count == 1 ? " byte" : " bytes");
  }
  Words& hex_byte(uint8_t byte) {
    return *this << HEX_DIGITS[byte >> 4] << HEX_DIGITS[byte & 0x0F];
  }
  // Bytes as two hexadecimal digits each, a space between them.
  Words& hex_bytes(std::span<const uint8_t> bytes);
  Words& hex_word(int64_t word) {
    const auto value = static_cast<uint32_t>(word);
    *this << "0x";
    return hex_byte(static_cast<uint8_t>(value >> 8))
        .hex_byte(static_cast<uint8_t>(value & 0xFF));
  }
  // Bytes as characters, for words about them: well-formed UTF-8 and
  // printable ASCII as they are, every other byte as \xNN.
  Words& readable(std::string_view bytes);
  // Bytes in their display form (display_form()), between double quotes.
  Words& quoted(std::string_view bytes);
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
