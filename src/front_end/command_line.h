// The command line: options, positional arguments and default file names.
//
//   wrap8x [NAME [PREFIX]] [-WORD VALUE]...
//
// with the words and values of OPTIONS below. Options and positional arguments
// may come in any order. Every option takes the next argument as its value,
// even one that begins with "-"; an option given twice keeps its last value.
// Paths not given are derived from PREFIX + NAME (no separator is inserted) and
// the direction.
#ifndef WRAP8X_FRONT_END_COMMAND_LINE_H_
#define WRAP8X_FRONT_END_COMMAND_LINE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "variable_file.h"

enum class Direction : uint8_t { TO, FROM };

// The extension of a raw binary, and of a variable file whose type is none
// of TYPE_KEYWORDS' (see extension_for_type()).
inline constexpr char RAW_EXTENSION[] = ".bin";
inline constexpr char OTHER_TYPE_EXTENSION[] = ".8x_";

struct ConversionOptions {
  std::optional<std::string> name;
  std::optional<std::string> input_path;
  std::optional<std::string> output_path;
  std::optional<std::string> comment;
  uint8_t archived = 0;
  uint8_t version = 0;
  uint8_t type_id = TYPE_PROTECTED_PROGRAM;
  Direction direction = Direction::TO;
};

// A value that -mem, -type or -mode accepts, and what it sets: the archived
// flag, the type id or the direction (as its number).
struct Keyword {
  const char* word;
  uint8_t value;
};

// The values of each option with keywords, in the order they are compared.
inline constexpr std::array<Keyword, 2> MEM_KEYWORDS{{{"ram", 0}, {"arc", 1}}};
inline constexpr std::array<Keyword, 3> TYPE_KEYWORDS{
    {{"prgm", TYPE_PROGRAM},
     {"protprgm", TYPE_PROTECTED_PROGRAM},
     {"appv", TYPE_APPVAR}}};
inline constexpr std::array<Keyword, 2> MODE_KEYWORDS{
    {{"from", static_cast<uint8_t>(Direction::FROM)},
     {"to", static_cast<uint8_t>(Direction::TO)}}};

// The options, each written "-" followed by its word and followed by its
// value, in the order the parser compares the words.
enum class OptionId { IF, OF, MEM, TYPE, VERSION, COMMENT, MODE };
// What an option's value is: a path, a number (read by parse_decimal()), any
// text, or one of its keywords.
enum class OptionValue { PATH, NUMBER, TEXT, KEYWORD };
struct Option {
  OptionId id;
  const char* word;
  OptionValue value;
  std::span<const Keyword> keywords;
};
inline constexpr std::array<Option, 7> OPTIONS{{
    {OptionId::IF, "if", OptionValue::PATH, {}},
    {OptionId::OF, "of", OptionValue::PATH, {}},
    {OptionId::MEM, "mem", OptionValue::KEYWORD, MEM_KEYWORDS},
    {OptionId::TYPE, "type", OptionValue::KEYWORD, TYPE_KEYWORDS},
    {OptionId::VERSION, "version", OptionValue::NUMBER, {}},
    {OptionId::COMMENT, "comment", OptionValue::TEXT, {}},
    {OptionId::MODE, "mode", OptionValue::KEYWORD, MODE_KEYWORDS},
}};

// The option whose word is `word` (without the "-"); nullptr when none is.
[[nodiscard]] const Option* find_option(std::string_view word);

// The word that stands for `value` among `keywords`; nullptr when none does.
[[nodiscard]] constexpr const char* keyword_for(
    std::span<const Keyword> keywords, uint8_t value) {
  for (const Keyword& keyword : keywords) {
    if (keyword.value == value) return keyword.word;
  }
  return nullptr;
}

// What an option left out amounts to, as the value that gives the same:
// "ram", "protprgm", "0", "" (for -comment), "to". Null for -if and -of,
// whose paths are derived instead.
[[nodiscard]] std::optional<std::string> default_value(const Option& option);

// Why parse_command_line() refused the arguments.
enum class ParseError {
  NONE,
  MISSING_VALUE,   // an option is the last argument
  UNKNOWN_OPTION,  // "-" and a word that is no option's
  BAD_KEYWORD,     // a value that is none of the option's keywords
  EXTRA_ARGUMENT,  // a third positional argument
  NO_NAME,         // see parse_command_line()
};
struct ParseFailure {
  ParseError error = ParseError::NONE;
  // The index in argv of the option, or of the positional argument, that
  // parsing stopped at; 0 for NO_NAME.
  int argument = 0;
  // For BAD_KEYWORD, the option whose keywords the value is none of.
  const Option* option = nullptr;
};

// Fills `options` from argv[1, argc) and derives the paths not given. False
// when the arguments are not usable, with the reason in `failure`: an option
// without a value, an unknown option word or value, a third positional
// argument, or no name (which only the direction from with both -if and -of
// given can do without). `options` holds what parsing got as far as it went
// in either case.
[[nodiscard]] bool parse_command_line(int argc, const char* const* argv,
                                      ConversionOptions& options,
                                      ParseFailure& failure);

// Reads an optional sign and the decimal digits that follow it, up to the
// first other character; no blank is skipped, and no digits read as 0. Wraps
// modulo 2^32 rather than checking for overflow.
[[nodiscard]] int32_t parse_decimal(const std::string& text);

// The version that -version TEXT sets: the low 8 bits of parse_decimal(TEXT).
[[nodiscard]] uint8_t version_byte(const std::string& text);

// ".8xp" for a program or protected program, ".8xv" for an application
// variable, OTHER_TYPE_EXTENSION for any other type.
[[nodiscard]] const char* extension_for_type(uint8_t type_id);

// The header the options describe: the comment and the name copied up to and
// including their terminating zero byte, cut to the field's size.
[[nodiscard]] VariableHeader header_from_options(
    const ConversionOptions& options);

#endif  // WRAP8X_FRONT_END_COMMAND_LINE_H_
