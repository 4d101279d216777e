// What a file given to wrap8x is, said before anything is done with it, and
// what to do with it: the notice that the page shows first, and the packages
// beside it. A raw binary, which is what wrapping is for, gets none. A file
// that neither wrapping nor extracting is meant for gets one that says what
// it is and what to do instead, and is held back unless the user asks for it
// all the same: an empty file, a variable file of another calculator, a
// TI-83 Plus group or variable other than a program or application variable,
// a flash application or operating system, an archive, an image or a
// document, a program's source named like a variable file, and a file named
// like one that is none. A TI-83 Plus variable file of one program or
// application variable is ready as it is once it reads; one that does not
// read gets a plain verdict and a next step.
#ifndef WRAP8X_C_API_FILE_KIND_H_
#define WRAP8X_C_API_FILE_KIND_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "variable_file.h"

struct Notice {
  // A keyword: "empty", "other_model", "group", "other_type", "flash",
  // "archive", "image", "document", "source", "misnamed" (held back);
  // "variable" (ready as it is); "not_variable", "damaged", "cut_short" (a
  // file that did not read). Null where there is nothing to say.
  const char* kind = nullptr;
  // What the file is, in a few words; the same with the figures; what to do.
  std::string title;
  std::string text;
  std::string next;
  // Not to be wrapped unless the user asks for it: the file is none of what
  // wrapping is for.
  bool hold = false;
  // Two lengths of a file that disagree, in the order of the file, each with
  // whether it fits the file's size (unknown where neither does).
  struct Mark {
    FilePart part;
    std::optional<bool> fits;
  };
  std::vector<Mark> marked;
};

// What the calculator calls a variable of this type ("program", "protected
// program", "picture"), in small letters; null for a type it has no name for.
const char* type_name(uint8_t type_id);

// What `bytes` are, given under `file_name` (a file's name, or a path; empty
// where there is none), where they are neither a raw binary nor a TI-83 Plus
// variable file of one program or application variable; a notice without a
// kind otherwise.
Notice identify(std::string_view file_name, std::span<const uint8_t> bytes);

// What a conversion of `input` says first: identify()'s notice where there is
// one; else, for a file read (`read`, the direction from), that it is ready as
// it is where it decoded into `header`, or the verdict on the decoder's
// `report` where it did not.
Notice notice_for(std::string_view file_name, std::span<const uint8_t> input,
                  bool read, bool decoded, const VariableHeader& header,
                  const DecodeReport& report);

#endif  // WRAP8X_C_API_FILE_KIND_H_
