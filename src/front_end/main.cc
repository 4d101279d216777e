#include "front_end/driver.h"

int main(int argc, char** argv) { return run_var8x(argc, argv); }
