/*
 * Looks up the words for each outcome and runs the converter that the options' direction selects.
 */
#include "conversion.h"

const OutcomeWords& outcome_words(Outcome outcome) {
  for (const OutcomeWords& words : OUTCOMES) {
    if (words.outcome == outcome) return words;
  }
  // Falls back to the FAILED entry by its index, which depends on OUTCOMES listing outcomes in
  // enum order.
  return OUTCOMES[static_cast<size_t>(Outcome::FAILED)];
}

bool convert(Conversion& conversion) {
  if (conversion.options.direction == Direction::TO) {
    return encode_variable_file(conversion.header, conversion.input,
                                conversion.output);
  }
  // In direction from, the report is passed on only when a front end supplied one.
  return conversion.report != nullptr
             ? decode_variable_file(conversion.header, conversion.input,
                                    conversion.output, *conversion.report)
             : decode_variable_file(conversion.header, conversion.input,
                                    conversion.output);
}
