#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Parsed {
  bool valid;
  ConversionOptions options;
};

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "wrap8x");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  Parsed parsed{false, {}};
  parsed.valid = parse_command_line(static_cast<int>(args.size()), argv.data(),
                                    parsed.options);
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
  EXPECT_EQ(p.options.version, 44);
  EXPECT_EQ(p.options.comment, "-x");  // a value may begin with "-"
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
    EXPECT_EQ(parse(c.args).valid, c.valid);
  }
}

TEST(ParseCommandLineTest, RejectsBadArguments) {
  const std::vector<std::string> cases[] = {
      {"A", "B", "C"},        {"A", "-comment"},
      {"A", "-if"},           {"-"},
      {"A", "-", "x"},        {"A", "-mem", "ROM"},
      {"A", "-type", "PRGM"}, {"A", "-type", "prog"},
      {"A", "-mode", "back"}, {"A", "-x", "1"},
      {"A", "--if", "a.bin"}, {"A", "-IF", "a.bin"},
      {"A", "-mem", ""},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_FALSE(parse(args).valid);
  }
}

// parse_decimal, and -version, which keeps its low eight bits.
TEST(ParseDecimalTest, SignDigitsWrappingAndTheVersionByte) {
  struct Case {
    const char* text;
    int32_t value;
  };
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
    EXPECT_EQ(parse({"A", "-version", c.text}).options.version,
              static_cast<uint8_t>(static_cast<uint32_t>(c.value) & 0xFF));
  }
}

TEST(ExtensionForTypeTest, ProgramsAppvarsAndTheRest) {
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
  EXPECT_EQ(std::string(header.name.begin(), header.name.end()), "LONGERNA");
  EXPECT_EQ(std::string(header.comment.begin(), header.comment.end()),
            std::string(42, 'c'));

  header = header_from_options(ConversionOptions{});
  EXPECT_EQ(header.name[0], 0);
  EXPECT_EQ(header.comment[0], 0);
}

}  // namespace
