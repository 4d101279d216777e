// What the program takes from the system it runs on: its arguments, its
// standard streams and the files it reads, each as the system provides it.
// process_posix.cc and process_windows.cc implement it.
#ifndef WRAP8X_OS_PROCESS_H_
#define WRAP8X_OS_PROCESS_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Called once at the start of the process. A write to a closed pipe and a
// write past the file-size limit are then errors that the writer sees, not
// signals that end the process without a status line.
void prepare_process();

// The command-line arguments in UTF-8, the program's name first. Windows
// hands a narrow argv over in the ANSI code page, so there they are taken
// from the wide command line instead.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// The file at `path` (UTF-8) opened for binary reading, or null.
UniqueFile open_input_file(const std::string& path);

// Standard input and output, switched to binary mode where the system has a
// text mode, so that every byte passes unchanged.
std::FILE* binary_standard_input();
std::FILE* binary_standard_output();

#endif  // WRAP8X_OS_PROCESS_H_
