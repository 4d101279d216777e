#include "front_end/driver.h"

#include <cstdio>

#include "buffer/byte_buffer.h"
#include "buffer/platform.h"
#include "codec/variable_file.h"
#include "front_end/command_line.h"

namespace {

// A status line that cannot be printed (standard output a closed pipe, say)
// changes nothing: the outcome has happened either way.
void report(std::FILE* stream, const char* message) {
  std::fputs(message, stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

int fail(const char* message) {
  report(stderr, message);
  return 1;
}

}  // namespace

int run_var8x(int argc, const char* const* argv) {
  ConversionOptions options;
  if (!parse_command_line(argc, argv, options)) return fail("Bad parameters.");

  VariableHeader header = header_from_options(options);
  ByteBuffer input(BUFFER_CAPACITY);
  ByteBuffer output(BUFFER_CAPACITY);
  if (!read_input(*options.input_path, input)) {
    return fail("Can't read input file.");
  }
  const bool converted = options.direction == Direction::TO
                             ? encode_variable_file(header, input, output)
                             : decode_variable_file(header, input, output);
  if (!converted) return fail("Conversion failed.");
  // When the file itself goes to standard output, however its path is
  // spelled, the status line must not land in it.
  std::FILE* status =
      is_standard_output(*options.output_path) ? stderr : stdout;
  if (!write_output(*options.output_path, output)) {
    return fail("Can't write output file.");
  }
  report(status, "Conversion succeeded.");
  return 0;
}
