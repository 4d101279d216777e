// The program's single pass: parse the command line, read the input whole,
// convert it, write the output, and report the outcome in exactly one line.
#ifndef WRAP8X_FRONT_END_DRIVER_H_
#define WRAP8X_FRONT_END_DRIVER_H_

// Runs one conversion and returns the exit status: 0 on success, 1 on any
// failure. The output path is opened only after the conversion succeeded, so
// a run that fails before never creates or truncates it.
[[nodiscard]] int run_wrap8x(int argc, const char* const* argv);

#endif  // WRAP8X_FRONT_END_DRIVER_H_
