// Running the built var8x program from a test: in a scratch directory,
// through sh, or through cmd on Windows. Shared by the end-to-end tests and
// the tests that compare the C API with the program.
#ifndef VAR8X_FRONT_END_VAR8X_PROCESS_TEST_UTIL_H_
#define VAR8X_FRONT_END_VAR8X_PROCESS_TEST_UTIL_H_

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_util.h"

#ifdef _WIN32
inline constexpr bool ON_WINDOWS = true;
// Status lines are text, and Windows text lines end in CR LF.
inline constexpr char EOL[] = "\r\n";
inline const std::string NO_INPUT = "<NUL";
#else
inline constexpr bool ON_WINDOWS = false;
inline constexpr char EOL[] = "\n";
inline const std::string NO_INPUT = "</dev/null";
#endif

// (Built with append only: GCC 12 warns wrongly about
// `"literal" + std::string` at -O3.)
inline std::string line(const char* text) {
  return std::string(text).append(EOL);
}

inline const std::string SUCCEEDED = line("Conversion succeeded.");
inline const std::string BAD_PARAMETERS = line("Bad parameters.");
inline const std::string CANT_READ = line("Can't read input file.");
inline const std::string FAILED = line("Conversion failed.");
inline const std::string CANT_WRITE = line("Can't write output file.");

#ifdef _WIN32
// The text as one argument for a program started by cmd: in double quotes,
// with the quoting of the C runtime's argument parser.
inline std::string quote(const std::string& text) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
    } else {
      if (c == '"') quoted.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    quoted.push_back(c);
  }
  quoted.append(backslashes, '\\');
  quoted.push_back('"');
  return quoted;
}

// Under wine the build directory's host path means nothing: var8x.exe is
// the one beside the test program.
inline std::string var8x_path() {
  std::wstring self(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, self.data(), 32768);
  self.resize(n);
  return utf8_of(std::filesystem::path(self).parent_path() / "var8x.exe");
}

// Runs a cmd command line in `directory` and returns its exit status.
inline int run_command(const std::string& directory,
                       const std::string& command) {
  std::string windows_directory = directory;
  std::replace(windows_directory.begin(), windows_directory.end(), '/', '\\');
  std::string line = "cd /d ";
  line.append(quote(windows_directory)).append(" && ").append(command);
  return _wsystem(fs_path(line).c_str());
}
#else
// The text as one word for sh.
inline std::string quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

inline std::string var8x_path() { return VAR8X_BINARY; }

// Runs an sh script in `directory`, with $V naming var8x, and returns its
// exit status.
inline int run_command(const std::string& directory,
                       const std::string& script) {
  std::string command = "cd ";
  command.append(quote(directory)).append(" || exit 99; V=");
  command.append(quote(var8x_path())).append("; ").append(script);
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}
#endif

// A redirection of `stream` ("<", ">") to `path`, for sh and cmd alike.
inline std::string redirect(const char* stream, const std::string& path) {
  return std::string(stream).append(quote(path));
}

// The command that starts var8x with these arguments.
inline std::string var8x_command(const std::vector<std::string>& args) {
  std::string command = quote(var8x_path());
  for (const std::string& arg : args) command.append(" ").append(quote(arg));
  return command;
}

// What a run of var8x printed, and its exit status.
struct Var8xRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs var8x with these arguments in `directory` with an empty standard
// input; what it printed is kept in two files there, which are then removed.
inline Var8xRun run_var8x_in(const std::string& directory,
                             const std::vector<std::string>& args) {
  const std::string out = directory + "/.stdout";
  const std::string err = directory + "/.stderr";
  std::string command = ON_WINDOWS ? "" : "exec ";
  command.append(var8x_command(args)).append(" ").append(NO_INPUT);
  command.append(" >.stdout 2>.stderr");
  Var8xRun run;
  run.status = run_command(directory, command);
  run.out = read_text(out);
  run.err = read_text(err);
  std::error_code ignored;
  std::filesystem::remove(fs_path(out), ignored);
  std::filesystem::remove(fs_path(err), ignored);
  return run;
}

#endif  // VAR8X_FRONT_END_VAR8X_PROCESS_TEST_UTIL_H_
