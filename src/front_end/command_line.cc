#include "command_line.h"

#include <algorithm>
#include <cstring>

namespace {

// Sets `out` to what the keyword named `value` stands for; false for any
// other value. Keywords are exact and case-sensitive.
template <size_t N, class Value>
bool pick_keyword(const std::string& value,
                  const std::array<Keyword<Value>, N>& keywords, Value& out) {
  for (const auto& keyword : keywords) {
    if (value == keyword.word) {
      out = keyword.value;
      return true;
    }
  }
  return false;
}

bool apply_option(const std::string& word, const std::string& value,
                  ConversionOptions& options) {
  if (word == "if") {
    options.input_path = value;
    return true;
  }
  if (word == "of") {
    options.output_path = value;
    return true;
  }
  if (word == "mem") {
    return pick_keyword(value, MEM_KEYWORDS, options.archived);
  }
  if (word == "type") {
    return pick_keyword(value, TYPE_KEYWORDS, options.type_id);
  }
  if (word == "version") {
    options.version = version_byte(value);
    return true;
  }
  if (word == "comment") {
    options.comment = value;
    return true;
  }
  if (word == "mode") {
    return pick_keyword(value, MODE_KEYWORDS, options.direction);
  }
  return false;
}

// Copies `text` with its terminating zero byte into a fixed-size field, as
// much of it as fits; an absent text leaves a zero first byte.
template <size_t N>
void copy_field(const std::optional<std::string>& text,
                std::array<uint8_t, N>& field) {
  field[0] = 0;
  if (text)
    std::memcpy(field.data(), text->c_str(), std::min(text->size() + 1, N));
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv,
                        ConversionOptions& options) {
  std::optional<std::string> prefix;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.empty() && argument[0] == '-') {
      if (i + 1 >= argc) return false;
      ++i;
      if (!apply_option(argument.substr(1), argv[i], options)) return false;
    } else if (!options.name) {
      options.name = argument;
    } else if (!prefix) {
      prefix = argument;
    } else {
      return false;
    }
  }

  const bool from = options.direction == Direction::FROM;
  const std::string ext = extension_for_type(options.type_id);
  const std::string base = prefix.value_or("") + options.name.value_or("");
  bool derived = false;
  if (!options.input_path) {
    options.input_path = base + (from ? ext : ".bin");
    derived = true;
  }
  if (!options.output_path) {
    options.output_path = base + (from ? ".bin" : ext);
    derived = true;
  }
  // Without a name, only explicit paths in the direction from are usable:
  // the direction to always needs the name for the variable it writes.
  return options.name.has_value() || (from && !derived);
}

int32_t parse_decimal(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    i = 1;
  }
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10U + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0U - value;
  return static_cast<int32_t>(value);
}

uint8_t version_byte(const std::string& text) {
  return static_cast<uint8_t>(static_cast<uint32_t>(parse_decimal(text)) &
                              0xFF);
}

const char* extension_for_type(uint8_t type_id) {
  switch (type_id) {
    case TYPE_PROGRAM:
    case TYPE_PROTECTED_PROGRAM:
      return ".8xp";
    case TYPE_APPVAR:
      return ".8xv";
    default:
      return ".8x_";
  }
}

VariableHeader header_from_options(const ConversionOptions& options) {
  VariableHeader header;
  copy_field(options.comment, header.comment);
  header.header_size = ENTRY_HEADER_SIZE;
  header.type_id = options.type_id;
  copy_field(options.name, header.name);
  header.version = options.version;
  header.archived = options.archived;
  return header;
}
