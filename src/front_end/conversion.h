// One conversion, wherever its bytes come from and go to: the stages of a
// run in their fixed order, and the status line for each outcome. The
// command line reads and writes files and standard streams; another front
// end may read and write memory.
#ifndef WRAP8X_FRONT_END_CONVERSION_H_
#define WRAP8X_FRONT_END_CONVERSION_H_

#include "byte_buffer.h"
#include "command_line.h"
#include "variable_file.h"

enum class Outcome { SUCCEEDED, BAD_PARAMETERS, CANT_READ, FAILED, CANT_WRITE };

// The status line for an outcome, without its newline: "Conversion
// succeeded.", "Bad parameters.", "Can't read input file.", "Conversion
// failed." or "Can't write output file.".
[[nodiscard]] const char* outcome_message(Outcome outcome);

struct Conversion {
  ConversionOptions options;
  // Built from the options; after the converter, what it made of them: for
  // the direction from, the fields the file holds.
  VariableHeader header;
  ByteBuffer input{BUFFER_CAPACITY};
  ByteBuffer output{BUFFER_CAPACITY};
  // Where a front end says more than the status line (the command line
  // prints that line alone): for the direction from, what the decoder read
  // and the check that failed.
  DecodeReport* report = nullptr;
};

// Runs the converter of the options' direction: the header and the input
// buffer into the output buffer.
[[nodiscard]] bool convert(Conversion& conversion);

// Parses the arguments and builds the header, then `read(conversion)` fills
// the input buffer, the converter runs, and `write(conversion)` takes the
// output buffer. A stage runs only when the one before it succeeded, so
// nothing is written unless the conversion succeeded.
template <class Read, class Write>
Outcome run_conversion(int argc, const char* const* argv,
                       Conversion& conversion, Read&& read, Write&& write) {
  if (!parse_command_line(argc, argv, conversion.options)) {
    return Outcome::BAD_PARAMETERS;
  }
  conversion.header = header_from_options(conversion.options);
  if (!read(conversion)) return Outcome::CANT_READ;
  if (!convert(conversion)) return Outcome::FAILED;
  if (!write(conversion)) return Outcome::CANT_WRITE;
  return Outcome::SUCCEEDED;
}

#endif  // WRAP8X_FRONT_END_CONVERSION_H_
