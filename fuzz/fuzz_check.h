// A property check for the fuzzers: a failed one aborts, which libFuzzer
// reports as a crash and saves the input that caused it.
#ifndef WRAP8X_FUZZ_FUZZ_CHECK_H_
#define WRAP8X_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                               \
  do {                                                                      \
    if (!(condition)) {                                                     \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                   #condition);                                             \
      std::abort();                                                         \
    }                                                                       \
  } while (false)

#endif  // WRAP8X_FUZZ_FUZZ_CHECK_H_
