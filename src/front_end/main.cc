/*
 * Prepares the process, takes its arguments as UTF-8 strings, and hands run_wrap8x pointers into
 * them; its result is the exit status.
 */
#include <string>
#include <vector>

#include "driver.h"
#include "process.h"

int main(int argc, char** argv) {
  prepare_process();
  const std::vector<std::string> arguments = utf8_arguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size());
  for (const std::string& argument : arguments)
    pointers.push_back(argument.c_str());
  return run_wrap8x(static_cast<int>(pointers.size()), pointers.data());
}
