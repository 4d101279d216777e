/*
 * Turns argv into ConversionOptions and those into a VariableHeader. parse_command_line walks the
 * arguments once. It hands each "-WORD VALUE" pair to find_option and apply_option, which uses
 * pick_keyword for keyword options, and takes up to two positional arguments as name and prefix.
 * Only after the loop does it derive missing paths, so the final type and direction apply whatever
 * order the arguments came in. default_value reads its answers from a default-built
 * ConversionOptions, and header_from_options copies the parsed fields into the header's fixed-size
 * fields.
 */
#include "command_line.h"

#include <algorithm>
#include <cstring>

namespace {

// Sets `out` to what the keyword named `value` stands for; false for any
// other value. Keywords are exact and case-sensitive.
bool pick_keyword(const std::string& value, std::span<const Keyword> keywords,
                  uint8_t& out) {
  // Linear scan in table order; the first match wins, and `out` is untouched on failure.
  for (const Keyword& keyword : keywords) {
    if (value == keyword.word) {
      out = keyword.value;
      return true;
    }
  }
  return false;
}

// Stores one option's value into `options`; only keyword options can fail, while paths and the
// comment are taken verbatim, even when empty.
bool apply_option(const Option& option, const std::string& value,
                  ConversionOptions& options) {
  switch (option.id) {
    case OptionId::IF:
      options.input_path = value;
      return true;
    case OptionId::OF:
      options.output_path = value;
      return true;
    case OptionId::MEM:
      return pick_keyword(value, option.keywords, options.archived);
    case OptionId::TYPE:
      return pick_keyword(value, option.keywords, options.type_id);
    case OptionId::VERSION:
      options.version = version_byte(value);
      return true;
    case OptionId::COMMENT:
      options.comment = value;
      return true;
    case OptionId::MODE: {
      // The direction goes through a byte copy of its current value, so a keyword that fails
      // leaves the direction as it was.
      auto direction = static_cast<uint8_t>(options.direction);
      if (!pick_keyword(value, option.keywords, direction)) return false;
      options.direction = static_cast<Direction>(direction);
      return true;
    }
  }
  // Reached only for an id that none of the cases above names.
  return false;
}

// Copies `text` with its terminating zero byte into a fixed-size field, as
// much of it as fits; an absent text leaves a zero first byte.
template <size_t N>
void copy_field(const std::optional<std::string>& text,
                std::array<uint8_t, N>& field) {
  // The zero is written first so an absent text still reads as empty. A text of N or more
  // characters fills all N bytes with no terminator: "LONGERNAME" in an 8-byte field keeps
  // "LONGERNA". Bytes past the copy keep whatever the field held.
  field[0] = 0;
  if (text)
    std::memcpy(field.data(), text->c_str(), std::min(text->size() + 1, N));
}

// Records why and where parsing stopped and returns false, so each refusal is a single return
// statement.
bool refuse(ParseError error, int argument, ParseFailure& failure,
            const Option* option = nullptr) {
  failure = {error, argument, option};
  return false;
}

}  // namespace

// Exact, case-sensitive comparison in OPTIONS order.
const Option* find_option(std::string_view word) {
  for (const Option& option : OPTIONS) {
    if (word == option.word) return &option;
  }
  return nullptr;
}

std::optional<std::string> default_value(const Option& option) {
  // Built once from the struct's member initializers, so these answers follow whatever defaults
  // ConversionOptions declares.
  static const ConversionOptions defaults;
  switch (option.id) {
    case OptionId::IF:
    case OptionId::OF:
      return std::nullopt;
    case OptionId::MEM:
      return keyword_for(option.keywords, defaults.archived);
    case OptionId::TYPE:
      return keyword_for(option.keywords, defaults.type_id);
    case OptionId::VERSION:
      return std::to_string(defaults.version);
    case OptionId::COMMENT:
      // An absent comment and "" both give a header comment whose first byte is zero.
      return defaults.comment.value_or("");
    case OptionId::MODE:
      return keyword_for(option.keywords,
                         static_cast<uint8_t>(defaults.direction));
  }
  return std::nullopt;
}

bool parse_command_line(int argc, const char* const* argv,
                        ConversionOptions& options, ParseFailure& failure) {
  // Cleared first so that a successful parse reports NONE.
  failure = {};
  std::optional<std::string> prefix;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!argument.empty() && argument[0] == '-') {
      // The value check comes before the word is looked up, so a trailing "-x" is MISSING_VALUE
      // rather than UNKNOWN_OPTION.
      if (i + 1 >= argc) return refuse(ParseError::MISSING_VALUE, i, failure);
      // substr(1) drops only one dash: "--if" looks up "-if" and fails, and a lone "-" looks up
      // the empty word.
      const Option* option = find_option(std::string_view(argument).substr(1));
      if (option == nullptr) {
        return refuse(ParseError::UNKNOWN_OPTION, i, failure);
      }
      if (!apply_option(*option, argv[i + 1], options)) {
        return refuse(ParseError::BAD_KEYWORD, i, failure, option);
      }
      // Skips the value just consumed, even one that starts with "-".
      ++i;
    } else if (!options.name) {
      options.name = argument;
    } else if (!prefix) {
      prefix = argument;
    } else {
      return refuse(ParseError::EXTRA_ARGUMENT, i, failure);
    }
  }

  // For "HELLO out/" in direction to, the input is "out/HELLO.bin" and the output is
  // "out/HELLO.8xp". With -mode from and -type appv, the input becomes "HELLO.8xv" and the output
  // "HELLO.bin".
  const bool from = options.direction == Direction::FROM;
  const std::string ext = extension_for_type(options.type_id);
  const std::string base = prefix.value_or("") + options.name.value_or("");
  // Set when either path was derived, which makes the name required.
  bool derived = false;
  if (!options.input_path) {
    options.input_path = base + (from ? ext : RAW_EXTENSION);
    derived = true;
  }
  if (!options.output_path) {
    options.output_path = base + (from ? RAW_EXTENSION : ext);
    derived = true;
  }
  // Without a name, only explicit paths in the direction from are usable:
  // the direction to always needs the name for the variable it writes.
  if (options.name.has_value() || (from && !derived)) return true;
  return refuse(ParseError::NO_NAME, 0, failure);
}

int32_t parse_decimal(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Accumulated unsigned so overflow wraps modulo 2^32 rather than being undefined; "4294967297"
  // gives 1.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10U + static_cast<uint32_t>(text[i] - '0');
  }
  // Negation is unsigned too: "-2147483648" becomes 2^31, which converts to INT32_MIN.
  if (negative) value = 0U - value;
  return static_cast<int32_t>(value);
}

uint8_t version_byte(const std::string& text) {
  // "300" gives 44 and "-1" gives 255.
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
      return OTHER_TYPE_EXTENSION;
  }
}

VariableHeader header_from_options(const ConversionOptions& options) {
  VariableHeader header;
  copy_field(options.comment, header.comment);
  // Always the fixed entry header size (13 in the tests), whatever the options hold.
  header.header_size = ENTRY_HEADER_SIZE;
  header.type_id = options.type_id;
  copy_field(options.name, header.name);
  header.version = options.version;
  header.archived = options.archived;
  return header;
}
