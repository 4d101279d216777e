#include "json_writer.h"

namespace {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The character that begins bytes[at], and how many bytes it takes. Where
// they are not well-formed UTF-8, U+FFFD for the longest start of a
// sequence that they hold (at least one byte).
uint32_t decode_utf8(std::string_view bytes, size_t at, size_t& length) {
  const auto lead = static_cast<uint8_t>(bytes[at]);
  length = 1;
  if (lead < 0x80) return lead;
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
    return REPLACEMENT_CHARACTER;
  }
  for (size_t i = 1; i <= following; ++i, low = 0x80, high = 0xBF) {
    if (at + i >= bytes.size()) return REPLACEMENT_CHARACTER;
    const auto byte = static_cast<uint8_t>(bytes[at + i]);
    if (byte < low || byte > high) return REPLACEMENT_CHARACTER;
    code = code << 6 | (byte & 0x3FU);
    length = i + 1;
  }
  return code;
}

bool plain(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

void append_u_escape(uint32_t unit, std::string& text) {
  constexpr char HEX_DIGITS[] = "0123456789abcdef";
  text.append("\\u");
  for (int shift = 12; shift >= 0; shift -= 4) {
    text.push_back(HEX_DIGITS[unit >> shift & 0xFU]);
  }
}

}  // namespace

JsonWriter& JsonWriter::open(char bracket) {
  separate();
  text_.push_back(bracket);
  after_value_ = false;
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  text_.push_back(bracket);
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  escaped(name);
  text_.push_back(':');
  after_value_ = false;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view bytes) {
  escaped(bytes);
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::number(int64_t value) {
  separate();
  text_.append(std::to_string(value));
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  text_.append("null");
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::escaped(std::string_view bytes) {
  separate();
  // Room for the usual string, all printable ASCII, at once: a long text
  // then takes no more memory than its copy.
  text_.reserve(text_.size() + bytes.size() + 2);
  text_.push_back('"');
  for (size_t at = 0, length = 0; at < bytes.size(); at += length) {
    // A run of printable ASCII that needs no escape, taken whole.
    length = 0;
    while (at + length < bytes.size() && plain(bytes[at + length])) ++length;
    if (length > 0) {
      text_.append(bytes.substr(at, length));
      continue;
    }
    const uint32_t code = decode_utf8(bytes, at, length);
    if (code == '"' || code == '\\') {
      text_.push_back('\\');
      text_.push_back(static_cast<char>(code));
    } else if (code >= 0x20 && code < 0x7F) {
      text_.push_back(static_cast<char>(code));
    } else if (code < 0x10000) {
      append_u_escape(code, text_);
    } else {
      // A surrogate pair.
      append_u_escape(0xD800 + ((code - 0x10000) >> 10), text_);
      append_u_escape(0xDC00 + ((code - 0x10000) & 0x3FF), text_);
    }
  }
  text_.push_back('"');
  return *this;
}
