/*
 * Builds JSON text in one string, each call returning the writer so calls chain. after_value_ is
 * true right after a value or a closing bracket, and separate() writes a comma only then; a key or
 * an opening bracket resets it. No stack of brackets is kept, so the caller must pair begin and
 * end calls and put a key before each member. Keys and strings both go through escaped().
 */
#include "json_writer.h"

#include "utf8.h"

namespace {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The bytes written as they are. Control characters, DEL and every byte from 0x80 up take the slow
// path through decode_utf8().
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

// A closing bracket follows its last member directly. Only the value after it needs a comma.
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

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  text_.append(value ? "true" : "false");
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
    // This is reached only at a byte outside the plain set. A malformed sequence advances by the
    // length decode_utf8 reports, at least one byte, and is written once as U+FFFD.
    const Utf8Char read = decode_utf8(bytes, at);
    length = read.length;
    const uint32_t code = read.valid ? read.code : REPLACEMENT_CHARACTER;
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
