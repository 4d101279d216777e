#include "front_end/driver.h"

#include <iostream>

#include "buffer/byte_buffer.h"
#include "codec/variable_file.h"
#include "front_end/command_line.h"

namespace {

int fail(const char* message) {
  std::cerr << message << std::endl;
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
  if (!write_output(*options.output_path, output)) {
    return fail("Can't write output file.");
  }
  // With the file itself on standard output, the status line must not be
  // appended to it.
  std::ostream& status =
      *options.output_path == STDIO_NAME ? std::cerr : std::cout;
  status << "Conversion succeeded." << std::endl;
  return 0;
}
