// One conversion, wherever its bytes come from and go to: the stages of a
// run in their fixed order, and the status line for each outcome. The
// command line reads and writes files and standard streams; another front
// end may read and write memory.
#ifndef WRAP8X_FRONT_END_CONVERSION_H_
#define WRAP8X_FRONT_END_CONVERSION_H_

#include <array>

#include "byte_buffer.h"
#include "command_line.h"
#include "variable_file.h"

// How a run ends; a front end that numbers the outcomes numbers them in this
// order, from 0.
enum class Outcome { SUCCEEDED, BAD_PARAMETERS, CANT_READ, FAILED, CANT_WRITE };

// Each outcome's keyword and its status line, which the command line prints
// without anything else.
struct OutcomeWords {
  Outcome outcome;
  const char* word;
  const char* message;
};
inline constexpr std::array<OutcomeWords, 5> OUTCOMES{{
    {Outcome::SUCCEEDED, "succeeded", "Conversion succeeded."},
    {Outcome::BAD_PARAMETERS, "bad_parameters", "Bad parameters."},
    {Outcome::CANT_READ, "cant_read", "Can't read input file."},
    {Outcome::FAILED, "failed", "Conversion failed."},
    {Outcome::CANT_WRITE, "cant_write", "Can't write output file."},
}};

// The words of an outcome.
[[nodiscard]] const OutcomeWords& outcome_words(Outcome outcome);

// The status line for an outcome, without its newline.
[[nodiscard]] inline const char* outcome_message(Outcome outcome) {
  return outcome_words(outcome).message;
}

struct Conversion {
  ConversionOptions options;
  // Why the options were refused, where they were.
  ParseFailure parse_failure;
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
  if (!parse_command_line(argc, argv, conversion.options,
                          conversion.parse_failure)) {
    return Outcome::BAD_PARAMETERS;
  }
  conversion.header = header_from_options(conversion.options);
  if (!read(conversion)) return Outcome::CANT_READ;
  if (!convert(conversion)) return Outcome::FAILED;
  if (!write(conversion)) return Outcome::CANT_WRITE;
  return Outcome::SUCCEEDED;
}

#endif  // WRAP8X_FRONT_END_CONVERSION_H_
