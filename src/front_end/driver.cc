#include "driver.h"

#include <cstdio>
#include <string>

#include "conversion.h"
#include "file_transfer.h"

int run_wrap8x(int argc, const char* const* argv) {
  Conversion conversion;
  // When the file itself goes to standard output, however its path is
  // spelled, the status line must not land in it.
  bool file_on_stdout = false;
  const Outcome outcome = run_conversion(
      argc, argv, conversion,
      [](Conversion& c) { return read_input(*c.options.input_path, c.input); },
      [&file_on_stdout](Conversion& c) {
        return write_output(*c.options.output_path, c.output, &file_on_stdout);
      });
  const bool succeeded = outcome == Outcome::SUCCEEDED;
  std::FILE* stream = succeeded && !file_on_stdout ? stdout : stderr;
  // One write with its newline (standard error is unbuffered), so that the
  // lines of runs that share a log or a pipe (make -j) never run together.
  // A line that cannot be printed (standard output a closed pipe, say)
  // changes nothing: the outcome has happened either way.
  std::string line = outcome_message(outcome);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
  return succeeded ? 0 : 1;
}
