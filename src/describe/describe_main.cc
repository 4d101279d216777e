// wrap8x-describe: prints wrap8x_describe(), the core's words, lists and
// limits as JSON, for the build to make the completions and the CMake
// package from (cmake/from_core.cmake). Built for the machine that builds,
// also in a cross build.
#include <cstdio>

#include "c_api.h"

int main() {
  return std::fputs(wrap8x_describe(), stdout) >= 0 && std::fflush(stdout) == 0
             ? 0
             : 1;
}
