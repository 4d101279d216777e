// The command line: options, positional arguments and default file names.
//
//   wrap8x [NAME [PREFIX]] [-if PATH] [-of PATH] [-mem ram|arc]
//         [-type prgm|protprgm|appv] [-version N] [-comment TEXT]
//         [-mode to|from]
//
// Options and positional arguments may come in any order. Every option takes
// the next argument as its value, even one that begins with "-"; an option
// given twice keeps its last value. Paths not given are derived from
// PREFIX + NAME (no separator is inserted) and the direction.
#ifndef WRAP8X_FRONT_END_COMMAND_LINE_H_
#define WRAP8X_FRONT_END_COMMAND_LINE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "variable_file.h"

enum class Direction { TO, FROM };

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
// flag, the type id or the direction.
template <class Value>
struct Keyword {
  const char* word;
  Value value;
};

// The values of each option with keywords, in the order they are compared.
inline constexpr std::array<Keyword<uint8_t>, 2> MEM_KEYWORDS{
    {{"ram", 0}, {"arc", 1}}};
inline constexpr std::array<Keyword<uint8_t>, 3> TYPE_KEYWORDS{
    {{"prgm", TYPE_PROGRAM},
     {"protprgm", TYPE_PROTECTED_PROGRAM},
     {"appv", TYPE_APPVAR}}};
inline constexpr std::array<Keyword<Direction>, 2> MODE_KEYWORDS{
    {{"from", Direction::FROM}, {"to", Direction::TO}}};

// The word that stands for `value` among `keywords`; nullptr when none does.
template <size_t N, class Value>
[[nodiscard]] constexpr const char* keyword_for(
    const std::array<Keyword<Value>, N>& keywords,
    std::type_identity_t<Value> value) {
  for (const auto& keyword : keywords) {
    if (keyword.value == value) return keyword.word;
  }
  return nullptr;
}

// Fills `options` from argv[1, argc) and derives the paths not given. False
// when the arguments are not usable: an unknown option word or value, an
// option without a value, a third positional argument, or no name (which only
// the direction from with both -if and -of given can do without). `options`
// holds what parsing got as far as it went in either case.
[[nodiscard]] bool parse_command_line(int argc, const char* const* argv,
                                      ConversionOptions& options);

// Reads an optional sign and the decimal digits that follow it, up to the
// first other character; no blank is skipped, and no digits read as 0. Wraps
// modulo 2^32 rather than checking for overflow.
[[nodiscard]] int32_t parse_decimal(const std::string& text);

// The version that -version TEXT sets: the low 8 bits of parse_decimal(TEXT).
[[nodiscard]] uint8_t version_byte(const std::string& text);

// ".8xp" for a program or protected program, ".8xv" for an application
// variable, ".8x_" for any other type.
[[nodiscard]] const char* extension_for_type(uint8_t type_id);

// The header the options describe: the comment and the name copied up to and
// including their terminating zero byte, cut to the field's size.
[[nodiscard]] VariableHeader header_from_options(
    const ConversionOptions& options);

#endif  // WRAP8X_FRONT_END_COMMAND_LINE_H_
