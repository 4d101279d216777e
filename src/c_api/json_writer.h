// The JSON texts that the C API gives (wrap8x_json(), wrap8x_describe()),
// written piece by piece. Every text is printable ASCII: a string's bytes
// are read as UTF-8, and every character outside printable ASCII, the quote
// and the backslash are escaped. Bytes that are not well-formed UTF-8 are
// written as U+FFFD, one for each maximal subpart, as a browser's
// TextDecoder reads them.
#ifndef WRAP8X_C_API_JSON_WRITER_H_
#define WRAP8X_C_API_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

class JsonWriter {
 public:
  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }
  // The name of an object's member, whose value comes next.
  JsonWriter& key(std::string_view name);

  JsonWriter& string(std::string_view bytes);
  JsonWriter& number(int64_t value);
  JsonWriter& null();

  // An object's member with its value.
  JsonWriter& member(std::string_view name, std::string_view bytes) {
    return key(name).string(bytes);
  }
  JsonWriter& member(std::string_view name, int64_t value) {
    return key(name).number(value);
  }

  std::string take() { return std::move(text_); }

 private:
  // The comma before every value but the first of its object or array.
  void separate() {
    if (after_value_) text_.push_back(',');
  }
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);
  JsonWriter& escaped(std::string_view bytes);

  std::string text_;
  bool after_value_ = false;
};

#endif  // WRAP8X_C_API_JSON_WRITER_H_
