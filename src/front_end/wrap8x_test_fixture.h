// The fixture of the end-to-end tests (wrap8x_test.cc, wrap8x_output_test.cc):
// a scratch directory to run the built program in, through sh or through cmd
// on Windows, and what the tests look at afterwards.
#ifndef WRAP8X_FRONT_END_WRAP8X_TEST_FIXTURE_H_
#define WRAP8X_FRONT_END_WRAP8X_TEST_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_util.h"

// Skips a test on Windows, which lacks what it needs.
#define POSIX_ONLY(what) \
  if (ON_WINDOWS) GTEST_SKIP() << "needs " what ", which Windows lacks"

class Wrap8xTest : public ScratchDirTest {
 protected:
  // Runs a command line (sh, or cmd on Windows) in the scratch directory.
  int shell(const std::string& command) {
    return run_command(dir_.path(), command);
  }

  // Runs wrap8x in the scratch directory, as run_wrap8x_in() does.
  Wrap8xRun wrap8x(const std::vector<std::string>& args,
                   const std::string& stdin_redirect = NO_INPUT,
                   const std::string& stdout_redirect = ">.stdout",
                   const std::string& setup = "") {
    return run_wrap8x_in(dir_.path(), args, stdin_redirect, stdout_redirect,
                         setup);
  }

  // The text of a file the shell left, which is then removed.
  std::string take(const std::string& name) {
    const std::string text = read_text(file(name));
    std::filesystem::remove(file(name));
    return text;
  }

  // A file's size and FNV-1a hash: short enough to print when it differs.
  static std::string digest(const Bytes& bytes) {
    uint64_t hash = 0xCBF29CE484222325U;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3U;
    return std::to_string(bytes.size()) + " bytes, hash " +
           std::to_string(hash);
  }

  // Every entry under the scratch directory: a link as its target, a file as
  // its size and hash.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name =
          entry.path().lexically_relative(dir_.path()).string();
      if (entry.is_symlink()) {
        entries[name] =
            "-> " + std::filesystem::read_symlink(entry.path()).string();
      } else if (entry.is_regular_file()) {
        entries[name] = digest(read_file(entry.path().string()));
      } else {
        entries[name] = "(directory)";
      }
    }
    return entries;
  }

  // A failed run: its one line, on standard error, exit status 1, and every
  // file as `before`.
  void expect_failure(const Wrap8xRun& r, const std::string& line,
                      const std::map<std::string, std::string>& before) const {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, line);
    EXPECT_EQ(snapshot(), before);
  }

  void clear() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      std::filesystem::remove_all(entry.path());
    }
  }

  bool exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
  }
};

#endif  // WRAP8X_FRONT_END_WRAP8X_TEST_FIXTURE_H_
