// The built program held to every case and every real file (cases/): run
// in a scratch directory with the case's arguments, its input read from a
// file through -if, it must end with the case's status line on the right
// stream and exit status, and leave the file the case names with the bytes
// the case gives, and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "case_table.h"
#include "test_util.h"

namespace {

// The input file of the program's run. No file written ends like this, and
// giving -if changes neither validity nor the derived output name.
constexpr char INPUT_FILE[] = "input.raw";

// The runner hands the system the whole command as one text: one argument of
// sh, which Linux takes up to 128 KiB, or one line of cmd, 8,191 characters,
// whose arguments Windows takes as Unicode.
#ifdef _WIN32
constexpr size_t LONGEST_COMMAND = 8191;
#else
constexpr size_t LONGEST_COMMAND = 128 * 1024 - 1;
#endif

bool utf8(const std::string& text) {
  const nlohmann::json json = text;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) ==
         json.dump(-1, ' ', false, nlohmann::json::error_handler_t::ignore);
}

// Why the system cannot start the program with these arguments, or "".
std::string not_passed(const std::string& directory,
                       const std::vector<std::string>& args) {
  // The command, and what the runner puts around it: the directory, the
  // program's path and the redirections.
  const size_t length = wrap8x_command(args).size() + directory.size() +
                        wrap8x_path().size() + 100;
  if (length > LONGEST_COMMAND) return "a command line this long";
  if (ON_WINDOWS && !std::all_of(args.begin(), args.end(), utf8)) {
    return "arguments that are not Unicode text";
  }
  return "";
}

void expect_as_case(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::vector<std::string> args = {"-if", INPUT_FILE};
  args.insert(args.end(), c.arguments.begin(), c.arguments.end());
  const std::string unpassed = not_passed(dir.path(), args);
  if (!unpassed.empty()) {
    std::cout << "note: " << c.what << ": not run, as this system does not "
              << "pass " << unpassed << "\n";
    return;
  }
  ASSERT_TRUE(write_file(dir.file(INPUT_FILE), c.input));
  const Wrap8xRun run = run_wrap8x_in(dir.path(), args);
  const std::string status = c.result["status"];
  const bool succeeded = c.written.has_value();
  EXPECT_EQ(run.status, succeeded ? 0 : 1);
  EXPECT_EQ(run.out, succeeded ? line(status.c_str()) : "");
  EXPECT_EQ(run.err, succeeded ? "" : line(status.c_str()));
  std::vector<std::string> files{INPUT_FILE};
  if (succeeded) {
    files.push_back(*c.written);
    EXPECT_EQ(read_file(dir.file(*c.written)), c.output);
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(list_dir(dir.path()), files);
}

TEST(Wrap8xCasesTest, EveryCase) {
  for (const Case& c : read_cases().cases) expect_as_case(c);
}

TEST(Wrap8xCasesTest, EveryRealFile) {
  const CaseTable table = read_cases();
  if (table.corpus.empty()) GTEST_SKIP() << table.no_corpus;
  for (const Case& c : table.corpus) expect_as_case(c);
}

}  // namespace
