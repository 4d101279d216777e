#include "buffer/platform.h"
#include "front_end/driver.h"

int main(int argc, char** argv) {
  prepare_process();
  return run_var8x(argc, argv);
}
