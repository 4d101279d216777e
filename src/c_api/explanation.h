// What the C API says about a conversion beyond its status line: why it
// failed, in a keyword and in plain words with the figures; what the file
// stores where it differs from what was given; and the variable file laid
// out part by part. All of it comes from what the parser, the encoder and the
// decoder did; nothing here checks a file again.
#ifndef WRAP8X_C_API_EXPLANATION_H_
#define WRAP8X_C_API_EXPLANATION_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "variable_file.h"

// A reason's keyword and its words (wrap8x_json()'s "reason" and
// "detail"); both empty where there is nothing to say.
struct Explanation {
  std::string reason;
  std::string detail;
};

// One part of a laid-out variable file.
struct LaidOutPart {
  const char* name;
  const char* label;
  uint32_t offset;
  uint32_t size;
  uint32_t present;
  // What the bytes stand for; empty for a part the file does not hold whole.
  std::string value;
  // 1 a check that passed on this part, 0 the check that failed on it, -1
  // no check, or none made.
  int check;
};

// The display form of a field of bytes (wrap8x_json()): printable ASCII as
// it is but for the backslash, which is doubled so that "\x" can only start
// an escape; every other byte as \xNN.
std::string display_form(std::string_view bytes);

// The comment field's bytes up to its first zero byte, without the padding
// spaces at its end.
std::string comment_text(std::span<const uint8_t, COMMENT_SIZE> field);

// The name field's bytes up to its first zero byte.
std::string name_text(std::span<const uint8_t, NAME_SIZE> field);

// Why a conversion ended with `outcome`, or what a successful one should
// say: `conversion` is what ran on the arguments `argv` (the name, where one
// was given, argv[name_argument], else name_argument 0) and the input given,
// `report` the decoder's on that input, for the direction from.
Explanation explain(Outcome outcome, std::span<const char* const> argv,
                    int name_argument, const Conversion& conversion,
                    const DecodeReport& report);

// After a file was made: what the stored name, decoded back, is to be warned
// of, in words of its characters (UTF-8): that it differs from the name given
// (null for none); that the calculator may not take it (empty, a digit
// first, characters it does not have, small letters in the name of a
// program, which `type_id` says it is); how an "_" shows there. Empty when
// there is nothing to say.
std::string name_warning(const char* name, const std::string& stored,
                         uint8_t type_id);

// A part's keyword ("data_length") and its label ("Data-section length"),
// as lay_out() gives them.
const char* part_name(FilePart part);
const char* part_label(FilePart part);
// The label as a sentence says it after "the": "data-section length".
std::string part_in_sentence(FilePart part);

// The parts of `file` that the decoder's `report` lists, with the bytes after
// the last of them as one part more: ignored after a good file, not read
// after a check that failed.
std::vector<LaidOutPart> lay_out(std::span<const uint8_t> file,
                                 const DecodeReport& report);

#endif  // WRAP8X_C_API_EXPLANATION_H_
