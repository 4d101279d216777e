#include "conversion.h"

const char* outcome_message(Outcome outcome) {
  switch (outcome) {
    case Outcome::SUCCEEDED:
      return "Conversion succeeded.";
    case Outcome::BAD_PARAMETERS:
      return "Bad parameters.";
    case Outcome::CANT_READ:
      return "Can't read input file.";
    case Outcome::FAILED:
      return "Conversion failed.";
    case Outcome::CANT_WRITE:
      return "Can't write output file.";
  }
  return "Conversion failed.";
}

bool convert(Conversion& conversion) {
  if (conversion.options.direction == Direction::TO) {
    return encode_variable_file(conversion.header, conversion.input,
                                conversion.output);
  }
  return conversion.report != nullptr
             ? decode_variable_file(conversion.header, conversion.input,
                                    conversion.output, *conversion.report)
             : decode_variable_file(conversion.header, conversion.input,
                                    conversion.output);
}
