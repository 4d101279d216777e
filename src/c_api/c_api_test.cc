// The C API against the var8x program: for each row of a table of arguments
// and inputs, the conversion on memory must give the program's status line,
// exit status, output bytes and output file name, the program being run in a
// scratch directory with the same arguments and the input as a file.
#include "c_api/c_api.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codec/variable_file.h"
#include "front_end/var8x_process_test_util.h"
#include "test_util.h"

namespace {

using Text = std::optional<std::string>;

// One conversion: the texts of var8x_convert() (absent for null) and the
// input bytes.
struct Case {
  const char* what;
  Text name;
  Text type;
  Text mem;
  Text version;
  Text comment;
  Text mode;
  Bytes input;
};

const char* c_text(const Text& text) { return text ? text->c_str() : nullptr; }

struct ResultFree {
  void operator()(Var8xResult* result) const { var8x_free(result); }
};
using Result = std::unique_ptr<Var8xResult, ResultFree>;

Result convert(const Case& c) {
  return Result(var8x_convert(c_text(c.name), c_text(c.type), c_text(c.mem),
                              c_text(c.version), c_text(c.comment),
                              c_text(c.mode), c.input.data(),
                              static_cast<uint32_t>(c.input.size())));
}

Bytes output_of(const Result& result) {
  const uint8_t* data = var8x_output(result.get());
  return Bytes(data, data + var8x_output_length(result.get()));
}

// The arguments that var8x_convert() documents for the case: the name, then
// each option given.
std::vector<std::string> arguments(const Case& c) {
  std::vector<std::string> args;
  if (c.name) args.push_back(*c.name);
  const std::pair<const char*, const Text*> options[] = {
      {"-type", &c.type},       {"-mem", &c.mem},   {"-version", &c.version},
      {"-comment", &c.comment}, {"-mode", &c.mode},
  };
  for (const auto& [option, value] : options) {
    if (!*value) continue;
    args.push_back(option);
    args.push_back(**value);
  }
  return args;
}

// The input file of the program's run. No derived name ends like this, so it
// never collides with the output; and giving -if changes neither validity
// nor the derived output name (the output is derived either way).
constexpr char INPUT_FILE[] = "input.raw";

// Runs the program on the case and checks that it did what the C API says.
void expect_same_as_program(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_file(dir.file(INPUT_FILE), c.input));
  std::vector<std::string> args = arguments(c);
  args.push_back("-if");
  args.push_back(INPUT_FILE);
  const Var8xRun run = run_var8x_in(dir.path(), args);

  const Result result = convert(c);
  const bool succeeded = var8x_outcome(result.get()) == 0;
  const std::string status = line(var8x_status(result.get()));
  EXPECT_EQ(run.status, succeeded ? 0 : 1);
  EXPECT_EQ(run.out, succeeded ? status : "");
  EXPECT_EQ(run.err, succeeded ? "" : status);

  const std::string file_name = var8x_file_name(result.get());
  std::vector<std::string> expected_files{INPUT_FILE};
  if (succeeded) {
    expected_files.push_back(file_name);
    EXPECT_EQ(read_file(dir.file(file_name)), output_of(result));
  } else {
    EXPECT_EQ(var8x_output_length(result.get()), 0U);
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(list_dir(dir.path()), expected_files);
}

// A variable file, as the C API makes it (and the table checks against the
// program).
Bytes variable_file(const Case& c) {
  const Result result = convert(c);
  EXPECT_EQ(var8x_outcome(result.get()), 0) << c.what;
  return output_of(result);
}

const Text NONE;

// `prefix` followed by `count` copies of `text`.
std::string repeated(const std::string& text, int count, std::string prefix) {
  for (int i = 0; i < count; ++i) prefix.append(text);
  return prefix;
}

Case to(const char* what, Text name, Bytes input = counting_bytes(100)) {
  return {what, std::move(name), NONE, NONE, NONE, NONE,
          NONE, std::move(input)};
}

std::vector<Case> table() {
  const Bytes appvar_file =
      variable_file({"appvar", "MY_VAR", "appv", "arc", "300", "made by var8x",
                     NONE, counting_bytes(1000, 7)});
  Bytes corrupt = appvar_file;
  corrupt[100] ^= 0xFF;

  std::vector<Case> cases{
      to("defaults", "HELLO"),
      {"prgm", "HELLO", "prgm", NONE, NONE, NONE, NONE, counting_bytes(10)},
      {"protprgm", "HELLO", "protprgm", NONE, NONE, NONE, NONE, {1, 2, 3}},
      {"appv", "SAVE", "appv", NONE, NONE, NONE, NONE, {4, 5}},
      {"arc", "SAVE", "appv", "arc", NONE, NONE, NONE, {6}},
      {"ram", "SAVE", NONE, "ram", NONE, NONE, NONE, {6}},
      {"version 300", "V", NONE, NONE, "300", NONE, NONE, {1}},
      {"version -1", "V", NONE, NONE, "-1", NONE, NONE, {1}},
      {"version 12ab", "V", NONE, NONE, "12ab", NONE, NONE, {1}},
      {"version abc", "V", NONE, NONE, "abc", NONE, NONE, {1}},
      {"version empty", "V", NONE, NONE, "", NONE, NONE, {1}},
      {"comment empty", "C", NONE, NONE, NONE, "", NONE, {1}},
      {"comment 41", "C", NONE, NONE, NONE, std::string(41, 'a'), NONE, {1}},
      {"comment 42", "C", NONE, NONE, NONE, std::string(42, 'b'), NONE, {1}},
      {"comment 50", "C", NONE, NONE, NONE, std::string(50, 'c'), NONE, {1}},
      // 43 bytes of UTF-8: the field cuts the last "é" in two.
      {"comment non-ASCII",
       "C",
       NONE,
       NONE,
       NONE,
       repeated("\xc3\xa9", 21, "x"),
       NONE,
       {1}},
      to("name with _", "MY_VAR"),
      to("name of 12 characters", "LONGERNAME12"),
      to("non-ASCII name", "\xc3\xa9t\xc3\xa9"),
      to("empty name argument", ""),
      to("no name", NONE),
      to("name that is an option", "-x"),
      {"bad type", "A", "PRGM", NONE, NONE, NONE, NONE, {1}},
      {"bad mem", "A", NONE, "rom", NONE, NONE, NONE, {1}},
      {"bad mode", "A", NONE, NONE, NONE, NONE, "back", {1}},
      {"mode to", "A", NONE, NONE, NONE, NONE, "to", {1}},
      to("empty payload", "E", {}),
      to("payload of 65460", "BIG", counting_bytes(MAX_PAYLOAD)),
      to("payload of 65461", "BIG", counting_bytes(MAX_PAYLOAD + 1)),
      to("input of 65536", "BIG", counting_bytes(BUFFER_CAPACITY)),
      to("input of 65537", "BIG", counting_bytes(BUFFER_CAPACITY + 1)),
      {"from", "MY_VAR", NONE, NONE, NONE, NONE, "from", appvar_file},
      {"from, appv", "MY_VAR", "appv", NONE, NONE, NONE, "from", appvar_file},
      {"from, options without effect", "X", NONE, "arc", "7", "c", "from",
       appvar_file},
      {"from without a name", NONE, NONE, NONE, NONE, NONE, "from",
       appvar_file},
      {"from a corrupt file", "BAD", NONE, NONE, NONE, NONE, "from", corrupt},
      {"from a raw file", "RAW", NONE, NONE, NONE, NONE, "from", {1, 2, 3}},
      {"from the largest file", "L", NONE, NONE, NONE, NONE, "from",
       variable_file(to("largest", "L", counting_bytes(MAX_PAYLOAD)))},
      {"from an empty payload", "E", NONE, NONE, NONE, NONE, "from",
       variable_file(to("empty", "E", {}))},
  };
  return cases;
}

TEST(CApiTest, GivesWhatTheProgramGives) {
  for (const Case& c : table()) expect_same_as_program(c);
}

TEST(CApiTest, DecodedFields) {
  const Bytes file =
      variable_file({"appvar", "MY_VAR", "appv", "arc", "300", "made by var8x",
                     NONE, counting_bytes(1000, 7)});
  const Result result =
      convert({"from", "MY_VAR", NONE, NONE, NONE, NONE, "from", file});
  ASSERT_EQ(var8x_outcome(result.get()), 0);
  EXPECT_STREQ(var8x_file_name(result.get()), "MY_VAR.bin");
  EXPECT_EQ(output_of(result), counting_bytes(1000, 7));
  const auto field = [&result](const char* name) {
    const char* text = var8x_field(result.get(), name);
    return text != nullptr ? std::string(text) : std::string("(null)");
  };
  EXPECT_EQ(field("name"), "MY_VAR");
  EXPECT_EQ(field("type"), "21");
  EXPECT_EQ(field("type_word"), "appv");
  EXPECT_EQ(field("version"), "44");
  EXPECT_EQ(field("archived"), "1");
  EXPECT_EQ(field("header_size"), "13");
  EXPECT_EQ(field("comment"), "made by var8x");
  EXPECT_EQ(field("payload_length"), "1000");
  EXPECT_EQ(field("checksum"), "(null)");

  // Padding spaces go, spaces inside and zero bytes' leftovers do not show.
  const Result spaced = convert(
      {"from", "S", NONE, NONE, NONE, NONE, "from",
       variable_file({"spaced", "S", NONE, NONE, NONE, " a  b ", NONE, {}})});
  ASSERT_EQ(var8x_outcome(spaced.get()), 0);
  EXPECT_STREQ(var8x_field(spaced.get(), "comment"), " a  b");
  EXPECT_STREQ(var8x_field(spaced.get(), "type_word"), "protprgm");
  EXPECT_STREQ(var8x_field(spaced.get(), "archived"), "0");
  EXPECT_STREQ(var8x_field(spaced.get(), "payload_length"), "0");
}

TEST(CApiTest, NoFieldsUnlessDecoded) {
  const Result made = convert(to("to", "A"));
  ASSERT_EQ(var8x_outcome(made.get()), 0);
  EXPECT_STREQ(var8x_file_name(made.get()), "A.8xp");
  EXPECT_EQ(var8x_field(made.get(), "name"), nullptr);
  const Result failed =
      convert({"corrupt", "A", NONE, NONE, NONE, NONE, "from", {1, 2}});
  EXPECT_EQ(var8x_outcome(failed.get()), 3);
  EXPECT_STREQ(var8x_status(failed.get()), "Conversion failed.");
  EXPECT_STREQ(var8x_file_name(failed.get()), "A.bin");
  EXPECT_EQ(var8x_field(failed.get(), "name"), nullptr);
  const Result bad = convert(to("no name", NONE));
  EXPECT_EQ(var8x_outcome(bad.get()), 1);
  EXPECT_STREQ(var8x_status(bad.get()), "Bad parameters.");
  EXPECT_STREQ(var8x_file_name(bad.get()), "");
}

TEST(CApiTest, OptionsAndDefaults) {
  const auto keywords = [](const char* option) {
    std::string all;
    for (uint32_t i = 0; var8x_keyword(option, i) != nullptr; ++i) {
      all.append(var8x_keyword(option, i))
          .append("=")
          .append(std::to_string(var8x_keyword_code(option, i)))
          .append(" ");
    }
    return all;
  };
  EXPECT_EQ(keywords("type"), "prgm=5 protprgm=6 appv=21 ");
  EXPECT_EQ(keywords("mem"), "ram=0 arc=1 ");
  EXPECT_EQ(keywords("mode"), "from=-1 to=-1 ");
  EXPECT_EQ(keywords("if"), "");
  EXPECT_EQ(var8x_keyword_code("type", 3), -1);
  EXPECT_STREQ(var8x_default("type"), "protprgm");
  EXPECT_STREQ(var8x_default("mem"), "ram");
  EXPECT_STREQ(var8x_default("mode"), "to");
  EXPECT_STREQ(var8x_default("version"), "0");
  EXPECT_STREQ(var8x_default("comment"), "");
  EXPECT_EQ(var8x_default("if"), nullptr);
  EXPECT_EQ(var8x_read_limit(), BUFFER_CAPACITY + 1);
  const Bytes file = variable_file(to("to", "A"));
  EXPECT_EQ(var8x_is_variable_file(file.data(), 8), 1);
  EXPECT_EQ(var8x_is_variable_file(file.data(), 7), 0);
  const uint8_t other[] = "**TI83F!";
  EXPECT_EQ(var8x_is_variable_file(other, 8), 0);
  EXPECT_EQ(var8x_is_variable_file(nullptr, 0), 0);
}

#ifdef VAR8X_CORPUS_DIR
// Every real file of the corpus, extracted by both.
TEST(CApiTest, RealFilesAsTheProgram) {
  const std::string dir = VAR8X_CORPUS_DIR;
  std::ifstream manifest(fs_path(dir + "/MANIFEST.tsv"));
  if (!manifest) GTEST_SKIP() << "no corpus at " << dir;
  std::string header;
  std::getline(manifest, header);
  std::vector<std::string> columns;
  std::istringstream names(header);
  for (std::string column; std::getline(names, column, '\t');)
    columns.push_back(column);
  const auto file_column = std::find(columns.begin(), columns.end(), "file");
  ASSERT_NE(file_column, columns.end()) << header;
  const size_t file_index = static_cast<size_t>(file_column - columns.begin());
  int files = 0;
  for (std::string row; std::getline(manifest, row);) {
    std::vector<std::string> fields;
    std::istringstream cells(row);
    for (std::string cell; std::getline(cells, cell, '\t');)
      fields.push_back(cell);
    ASSERT_GT(fields.size(), file_index) << row;
    const std::string& file = fields[file_index];
    expect_same_as_program({file.c_str(), "REAL", NONE, NONE, NONE, NONE,
                            "from", read_file(dir + "/" + file)});
    ++files;
  }
  EXPECT_GT(files, 0);
}
#endif

}  // namespace
