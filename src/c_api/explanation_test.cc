/*
 * Checks that explain() turns each way the command line can fail to parse into its keyword and,
 * where a row gives one, its exact sentence. Each row's arguments must make parse_command_line()
 * fail, filling the Conversion's parse failure. That failure is then explained as bad parameters,
 * with an empty decode report, since nothing was decoded.
 */
#include "explanation.h"

#include <gtest/gtest.h>

#include <vector>

#include "command_line.h"
#include "conversion.h"

namespace {

// "Bad parameters." explained from the parser's own reason, for every
// reason it gives, on the command line's arguments; a failure at the
// argument that was given as the name is that name's.
TEST(ExplanationTest, BadParametersExplainedByTheParsersReason) {
  // name_argument is the index in argv that explain() takes as the name, or 0 where none was
  // given; a null detail checks the reason alone.
  struct Row {
    std::vector<const char*> argv;
    int name_argument;
    const char* reason;
    const char* detail;
  };
  const Row rows[] = {
      {{"wrap8x"},
       0,
       "no_name",
       "No name was given: the variable needs one, and the file is named "
       "after it."},
      {{"wrap8x", "-mode", "from", "-if", "a"},
       0,
       "no_name",
       "No name was given: the extracted file is named after it."},
      {{"wrap8x", "A", "-mem", "rom"},
       1,
       "bad_value",
       "\"rom\" is not a value of -mem, which takes ram or arc."},
      {{"wrap8x", "A", "-x", "1"},
       1,
       "unknown_option",
       "\"-x\" is not an option."},
      {{"wrap8x", "A", "-comment"},
       1,
       "missing_value",
       "The option \"-comment\" is the last argument: no value follows it."},
      {{"wrap8x", "A", "B", "C"},
       1,
       "extra_argument",
       "\"C\" is a third argument besides the options, after the name and "
       "the path prefix."},
      {{"wrap8x", "-x", "-type", "prgm"},
       1,
       "name_is_option",
       "The name \"-x\" begins with \"-\", so it is read as an option, as "
       "the command line reads it."},
      {{"wrap8x", "-mem", "-type", "prgm"}, 1, "name_is_option", nullptr},
      {{"wrap8x", "-comment"}, 1, "name_is_option", nullptr},
  };
  for (const Row& row : rows) {
    // Labels any failing expectation with the row's last argument.
    SCOPED_TRACE(row.argv.back());
    Conversion conversion;
    // Parsing has to fail, because explain() reads the reason from conversion.parse_failure, which
    // the failed parse fills.
    ASSERT_FALSE(parse_command_line(static_cast<int>(row.argv.size()),
                                    row.argv.data(), conversion.options,
                                    conversion.parse_failure));
    const Explanation explained =
        explain(Outcome::BAD_PARAMETERS, row.argv, row.name_argument,
                conversion, DecodeReport{});
    EXPECT_EQ(explained.reason, row.reason);
    if (row.detail != nullptr) {
      EXPECT_EQ(explained.detail, row.detail);
    }
  }
}

}  // namespace
