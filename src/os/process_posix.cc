// The POSIX side of process.h.
#include <signal.h>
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
