/*
 * Checks the command-line parser and its helpers by running argument lists through the real
 * parse_command_line via parse(). That helper prepends a program name, so failure indices count as
 * argv does. Table-driven cases cover path derivation, every option, the name rule, each refusal
 * and the index it reports, the consistency of OPTIONS with default_value(), the wrapping in
 * parse_decimal(), type extensions and the cutting of header fields.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Everything one call yields, so a case can check validity, options and failure together.
struct Parsed {
  bool valid;
  ConversionOptions options;
  ParseFailure failure;
};

// Takes args by value so the program name can be prepended. The c_str pointers are taken only
// after that insert and args outlives the call, so argv stays valid; it is also null-terminated
// like a real argv.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "wrap8x");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  // valid starts false and is then set from the parser's result.
  Parsed parsed{false, {}, {}};
  parsed.valid = parse_command_line(static_cast<int>(args.size()), argv.data(),
                                    parsed.options, parsed.failure);
  return parsed;
}

TEST(ParseCommandLineTest, DefaultsForASingleName) {
  const Parsed p = parse({"HELLO"});
  ASSERT_TRUE(p.valid);
  EXPECT_EQ(p.options.name, "HELLO");
  EXPECT_EQ(p.options.input_path, "HELLO.bin");
  EXPECT_EQ(p.options.output_path, "HELLO.8xp");
  EXPECT_EQ(p.options.comment, std::nullopt);
  EXPECT_EQ(p.options.type_id, TYPE_PROTECTED_PROGRAM);
  EXPECT_EQ(p.options.direction, Direction::TO);
  EXPECT_EQ(p.options.archived, 0);
  EXPECT_EQ(p.options.version, 0);
}

TEST(ParseCommandLineTest, DerivesPathsFromPrefixNameTypeAndDirection) {
  struct Case {
    std::vector<std::string> args;
    std::string input_path;
    std::string output_path;
  };
  // Prefix and name are joined with no separator, so "out" gives "outHELLO". An empty name still
  // counts as present and gives ".bin" and ".8xp". An explicit path keeps its value while the
  // other path is derived, as with -of x.8xp beside the derived "d/A.bin".
  const Case cases[] = {
      {{"HELLO", "out/"}, "out/HELLO.bin", "out/HELLO.8xp"},
      {{"HELLO", "out"}, "outHELLO.bin", "outHELLO.8xp"},
      {{"-type", "appv", "HELLO"}, "HELLO.bin", "HELLO.8xv"},
      {{"HELLO", "-type", "prgm"}, "HELLO.bin", "HELLO.8xp"},
      {{"-mode", "from", "HELLO"}, "HELLO.8xp", "HELLO.bin"},
      {{"-mode", "from", "HELLO", "-type", "appv"}, "HELLO.8xv", "HELLO.bin"},
      {{"HELLO", "-mode", "from", "-mode", "to"}, "HELLO.bin", "HELLO.8xp"},
      {{"LONGERNAME1"}, "LONGERNAME1.bin", "LONGERNAME1.8xp"},
      {{""}, ".bin", ".8xp"},
      {{"HELLO", "p/", "-if", "a.bin", "-of", "b.8xp"}, "a.bin", "b.8xp"},
      {{"-of", "x.8xp", "A", "d/"}, "d/A.bin", "x.8xp"},
      {{"A", "-mode", "from", "-of", "."}, "A.8xp", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed p = parse(c.args);
    EXPECT_TRUE(p.valid);
    EXPECT_EQ(p.options.input_path, c.input_path);
    EXPECT_EQ(p.options.output_path, c.output_path);
  }
}

TEST(ParseCommandLineTest, ReadsEveryOption) {
  const Parsed p =
      parse({"-mem", "arc", "-version", "300", "-comment", "-x", "-type",
             "prgm", "-type", "appv", "N", "-mode", "to"});
  ASSERT_TRUE(p.valid);
  EXPECT_EQ(p.options.archived, 1);
  // 300 keeps only its low eight bits: 300 - 256 = 44.
  EXPECT_EQ(p.options.version, 44);
  EXPECT_EQ(p.options.comment, "-x");  // a value may begin with "-"
  // -type given twice keeps the later appv.
  EXPECT_EQ(p.options.type_id, TYPE_APPVAR);
  EXPECT_EQ(p.options.name, "N");

  EXPECT_EQ(parse({"N", "-mem", "arc", "-mem", "ram"}).options.archived, 0);
  EXPECT_EQ(parse({"N", "-type", "protprgm"}).options.type_id, 6);
}

TEST(ParseCommandLineTest, ValidityNeedsANameUnlessBothPathsComeFrom) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
  };
  // Only -mode from with both -if and -of given does without a name. A derived path, or direction
  // to, makes the missing name an error, and the last -mode decides the direction. NO_NAME always
  // reports argument 0.
  const Case cases[] = {
      {{}, false},
      {{"-mode", "from", "-if", "a.8xp", "-of", "a.bin"}, true},
      {{"-mode", "from", "-if", "a.8xp"}, false},
      {{"-mode", "from", "-of", "a.bin"}, false},
      {{"-if", "a.bin", "-of", "a.8xp"}, false},
      {{"-mode", "from", "-if", "a.8xp", "-of", "a.bin", "-mode", "to"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.valid, c.valid);
    EXPECT_EQ(p.failure.error,
              c.valid ? ParseError::NONE : ParseError::NO_NAME);
    EXPECT_EQ(p.failure.argument, 0);
  }
}

// Each refusal says why, and at which argument (its index in argv, the
// program's name being 0) parsing stopped: the first wrong one.
TEST(ParseCommandLineTest, RejectsBadArgumentsSayingWhyAndWhere) {
  struct Case {
    std::vector<std::string> args;
    ParseError error;
    int argument;
  };
  // Indices count the program name as argv[0]. In the last case D is argv[7], the third positional
  // argument. In the case before it, "-mem x" at argv[4] is refused before "-y" is reached. A lone
  // trailing "-" is MISSING_VALUE because the value check comes first.
  const Case cases[] = {
      {{"A", "B", "C"}, ParseError::EXTRA_ARGUMENT, 3},
      {{"A", "-comment"}, ParseError::MISSING_VALUE, 2},
      {{"A", "-if"}, ParseError::MISSING_VALUE, 2},
      {{"A", "-x"}, ParseError::MISSING_VALUE, 2},
      {{"-"}, ParseError::MISSING_VALUE, 1},
      {{"A", "-", "x"}, ParseError::UNKNOWN_OPTION, 2},
      {{"A", "-x", "1"}, ParseError::UNKNOWN_OPTION, 2},
      {{"A", "--if", "a.bin"}, ParseError::UNKNOWN_OPTION, 2},
      {{"A", "-IF", "a.bin"}, ParseError::UNKNOWN_OPTION, 2},
      {{"A", "-mem", "ROM"}, ParseError::BAD_KEYWORD, 2},
      {{"A", "-type", "PRGM"}, ParseError::BAD_KEYWORD, 2},
      {{"A", "-type", "prog"}, ParseError::BAD_KEYWORD, 2},
      {{"A", "-mode", "back"}, ParseError::BAD_KEYWORD, 2},
      {{"A", "-mem", ""}, ParseError::BAD_KEYWORD, 2},
      {{"-type", "appv", "A", "-mem", "x", "-y", "1"},
       ParseError::BAD_KEYWORD,
       4},
      {{"-mode", "from", "-if", "a.8xp", "B", "C", "D"},
       ParseError::EXTRA_ARGUMENT,
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.valid);
    EXPECT_EQ(p.failure.error, c.error);
    EXPECT_EQ(p.failure.argument, c.argument);
    // c.args lacks the program name, so the option sits at index argument - 1; substr(1) drops its
    // dash.
    EXPECT_EQ(
        p.failure.option,
        c.error == ParseError::BAD_KEYWORD
            ? find_option(c.args[static_cast<size_t>(c.argument) - 1].substr(1))
            : nullptr);
  }
}

// find_option() finds each option of the table by its word alone, exactly,
// and default_value() is what leaving the option out amounts to.
TEST(ParseCommandLineTest, TheOptionTableAndItsDefaults) {
  // For each option, its word finds it but the dashed word does not; only keyword options have
  // keywords, and each of those parses; only path options lack a default.
  for (const Option& option : OPTIONS) {
    SCOPED_TRACE(option.word);
    EXPECT_EQ(find_option(option.word), &option);
    EXPECT_EQ(find_option(std::string("-") + option.word), nullptr);
    EXPECT_EQ(option.keywords.empty(), option.value != OptionValue::KEYWORD);
    for (const Keyword& keyword : option.keywords) {
      EXPECT_TRUE(
          parse({"A", std::string("-") + option.word, keyword.word}).valid);
    }
    const std::optional<std::string> given = default_value(option);
    EXPECT_EQ(given.has_value(), option.value != OptionValue::PATH);
    if (!given) continue;
    // Giving an option its default must leave every non-path field as leaving it out does. The
    // comment is compared through the header because nullopt and "" differ in the options, yet
    // both leave a zero first byte.
    const Parsed left = parse({"A"});
    const Parsed set = parse({"A", std::string("-") + option.word, *given});
    ASSERT_TRUE(set.valid);
    EXPECT_EQ(set.options.archived, left.options.archived);
    EXPECT_EQ(set.options.version, left.options.version);
    EXPECT_EQ(set.options.type_id, left.options.type_id);
    EXPECT_EQ(set.options.direction, left.options.direction);
    EXPECT_EQ(header_from_options(set.options).comment,
              header_from_options(left.options).comment);
  }
  EXPECT_EQ(find_option(""), nullptr);
  EXPECT_EQ(find_option("IF"), nullptr);
}

// parse_decimal, and -version, which keeps its low eight bits.
TEST(ParseDecimalTest, SignDigitsWrappingAndTheVersionByte) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // "" and "abc" read as 0; " 5" is 0 because no blank is skipped. A second sign stops reading, so
  // "--5" and "+-5" give 0. "2147483648" wraps to INT32_MIN and "4294967296" to 0.
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-1", -1},
      {"255", 255},
      {"256", 256},
      {"300", 300},
      {"12ab", 12},
      {"abc", 0},
      {" 5", 0},
      {"--5", 0},
      {"+-5", 0},
      {"-", 0},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MIN},
      {"4294967295", -1},
      {"4294967296", 0},
      {"4294967297", 1},
      {"99999999999999999999", 1661992959},  // 10^20 - 1 modulo 2^32
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_decimal(c.text), c.value);
    // -version must yield the low byte of each value; -1 gives 255.
    EXPECT_EQ(parse({"A", "-version", c.text}).options.version,
              static_cast<uint8_t>(static_cast<uint32_t>(c.value) & 0xFF));
  }
}

TEST(ExtensionForTypeTest, ProgramsAppvarsAndTheRest) {
  // Types 5 and 6 take ".8xp" and 21 takes ".8xv"; any other type, such as 0 or 7, takes the
  // other-type extension.
  EXPECT_STREQ(extension_for_type(5), ".8xp");
  EXPECT_STREQ(extension_for_type(6), ".8xp");
  EXPECT_STREQ(extension_for_type(21), ".8xv");
  EXPECT_STREQ(extension_for_type(0), ".8x_");
  EXPECT_STREQ(extension_for_type(7), ".8x_");
}

TEST(HeaderFromOptionsTest, CopiesTextsWithTheirTerminatorCutToTheField) {
  ConversionOptions options;
  options.name = "HELLO";
  options.comment = "hi";
  options.type_id = TYPE_APPVAR;
  options.version = 9;
  options.archived = 1;
  VariableHeader header = header_from_options(options);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.name.data())),
            "HELLO");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.comment.data())),
            "hi");
  EXPECT_EQ(header.header_size, 13);
  EXPECT_EQ(header.type_id, TYPE_APPVAR);
  EXPECT_EQ(header.version, 9);
  EXPECT_EQ(header.archived, 1);

  options.name = "LONGERNAME";
  options.comment = std::string(50, 'c');
  header = header_from_options(options);
  // Whole fields are compared: the 10-character name fills all 8 bytes with no terminator, and 50
  // characters fill the 42-byte comment.
  EXPECT_EQ(std::string(header.name.begin(), header.name.end()), "LONGERNA");
  EXPECT_EQ(std::string(header.comment.begin(), header.comment.end()),
            std::string(42, 'c'));

  // With no name or comment given, each field starts with a zero byte.
  header = header_from_options(ConversionOptions{});
  EXPECT_EQ(header.name[0], 0);
  EXPECT_EQ(header.comment[0], 0);
}

}  // namespace
