// The POSIX side of process.h.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process.h"

void prepare_process() {
  signal(SIGPIPE, SIG_IGN);
  // Writing past `ulimit -f` then fails with EFBIG, an ordinary write error.
  signal(SIGXFSZ, SIG_IGN);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

UniqueFile open_input_file(const std::string& path) {
  return UniqueFile(std::fopen(path.c_str(), "rb"));
}

std::FILE* binary_standard_input() { return stdin; }
std::FILE* binary_standard_output() { return stdout; }

bool is_standard_output(const std::string& path) {
  struct stat out;
  struct stat file;
  return fstat(STDOUT_FILENO, &out) == 0 && stat(path.c_str(), &file) == 0 &&
         out.st_dev == file.st_dev && out.st_ino == file.st_ino;
}

bool standard_output_is_regular_file() {
  struct stat out;
  return fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode);
}
