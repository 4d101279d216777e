// The C API against the wrap8x program: for each row of the conformance
// table, the conversion on memory must give the program's status line, exit
// status, output bytes and output file name, the program being run in a
// scratch directory with the same arguments and the input as a file; and
// both must give the row's status line.
#include "c_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "conformance_table.h"
#include "test_util.h"
#include "variable_file.h"

namespace {

const char* c_text(const Text& text) { return text ? text->c_str() : nullptr; }

struct ResultFree {
  void operator()(Wrap8xResult* result) const { wrap8x_free(result); }
};
using Result = std::unique_ptr<Wrap8xResult, ResultFree>;

Result convert(const Case& c) {
  return Result(wrap8x_convert(c_text(c.name), c_text(c.type), c_text(c.mem),
                               c_text(c.version), c_text(c.comment),
                               c_text(c.mode), c.input.data(),
                               static_cast<uint32_t>(c.input.size())));
}

Bytes output_of(const Result& result) {
  const uint8_t* data = wrap8x_output(result.get());
  return Bytes(data, data + wrap8x_output_length(result.get()));
}

// A case of a name, an input and, where given, a mode and a comment.
Case conversion(Text name, Bytes input, Text mode = {}, Text comment = {}) {
  Case c;
  c.what = name.value_or("(no name)");
  c.name = std::move(name);
  c.input = std::move(input);
  c.mode = std::move(mode);
  c.comment = std::move(comment);
  return c;
}

// A variable file, as the C API makes it (and the table checks against the
// program).
Bytes variable_file(const Case& c) {
  const Result result = convert(c);
  EXPECT_EQ(wrap8x_outcome(result.get()), 0) << c.what;
  return output_of(result);
}

// The arguments that wrap8x_convert() documents for the case: the name, then
// each option given.
std::vector<std::string> arguments(const Case& c) {
  std::vector<std::string> args;
  if (c.name) args.push_back(*c.name);
  const std::pair<const char*, const Text*> options[] = {
      {"-type", &c.type},       {"-mem", &c.mem},   {"-version", &c.version},
      {"-comment", &c.comment}, {"-mode", &c.mode},
  };
  for (const auto& [option, value] : options) {
    if (!*value) continue;
    args.push_back(option);
    args.push_back(**value);
  }
  return args;
}

// The input file of the program's run. No derived name ends like this, so it
// never collides with the output; and giving -if changes neither validity
// nor the derived output name (the output is derived either way).
constexpr char INPUT_FILE[] = "input.raw";

// The runner hands the system the whole command as one text: one argument of
// sh, which Linux takes up to 128 KiB, or one line of cmd, 8,191 characters.
#ifdef _WIN32
constexpr size_t LONGEST_COMMAND = 8191;
#else
constexpr size_t LONGEST_COMMAND = 128 * 1024 - 1;
#endif

bool system_takes(const std::string& directory,
                  const std::vector<std::string>& args) {
  // The command, and what the runner puts around it: the directory, the
  // program's path and the redirections.
  const size_t length = wrap8x_command(args).size() + directory.size() +
                        wrap8x_path().size() + 100;
  return length <= LONGEST_COMMAND;
}

// Runs the program on the case and checks that it did what the C API says,
// and that both give the row's status line. Where the system cannot start
// the program with these arguments, the C API is held to the status alone.
void expect_same_as_program(const Case& c, const Result& result) {
  const bool succeeded = wrap8x_outcome(result.get()) == 0;
  const std::string status = wrap8x_status(result.get());
  EXPECT_EQ(status, c.status);
  if (!succeeded) {
    EXPECT_EQ(wrap8x_output_length(result.get()), 0U);
  }

  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::vector<std::string> args = arguments(c);
  args.push_back("-if");
  args.push_back(INPUT_FILE);
  if (c.output_path) {
    args.push_back("-of");
    args.push_back(*c.output_path);
  }
  if (!system_takes(dir.path(), args)) {
    std::cout << "note: " << c.what << ": not run through the program, "
              << "whose command line this system does not pass\n";
    return;
  }
  ASSERT_TRUE(write_file(dir.file(INPUT_FILE), c.input));
  const Wrap8xRun run = run_wrap8x_in(dir.path(), args);
  EXPECT_EQ(run.status, succeeded ? 0 : 1);
  EXPECT_EQ(run.out, succeeded ? line(status.c_str()) : "");
  EXPECT_EQ(run.err, succeeded ? "" : line(status.c_str()));

  const std::string file_name =
      c.output_path.value_or(wrap8x_file_name(result.get()));
  std::vector<std::string> expected_files{INPUT_FILE};
  if (succeeded) {
    expected_files.push_back(file_name);
    EXPECT_EQ(read_file(dir.file(file_name)), output_of(result));
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(list_dir(dir.path()), expected_files);
}

// The bytes that a display form of wrap8x_field() stands for; nullopt where
// the text is not one (not printable ASCII, or a backslash that starts
// neither "\\" nor "\x" and two upper-case hexadecimal digits).
std::optional<std::string> bytes_of_display(const std::string& display) {
  const auto hex_digit = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
  };
  std::string bytes;
  for (size_t i = 0; i < display.size(); ++i) {
    const char c = display[i];
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    if (c != '\\') {
      bytes.push_back(c);
    } else if (display.compare(i + 1, 1, "\\") == 0) {
      bytes.push_back('\\');
      i += 1;
    } else if (display.compare(i + 1, 1, "x") == 0 && i + 3 < display.size() &&
               hex_digit(display[i + 2]) && hex_digit(display[i + 3])) {
      bytes.push_back(
          static_cast<char>(std::stoul(display.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

std::string field_bytes(const Result& result, const char* field) {
  const uint8_t* bytes = wrap8x_field_bytes(result.get(), field);
  return bytes != nullptr ? std::string(bytes, bytes + wrap8x_field_length(
                                                           result.get(), field))
                          : std::string();
}

// Every field's display form reads back to its bytes, and the fields the row
// lists show as it says.
void expect_fields(const Case& c, const Result& result) {
  for (uint32_t i = 0; wrap8x_field_name(i) != nullptr; ++i) {
    const char* field = wrap8x_field_name(i);
    const char* display = wrap8x_field(result.get(), field);
    if (display == nullptr) {
      EXPECT_EQ(wrap8x_field_bytes(result.get(), field), nullptr) << field;
      EXPECT_EQ(wrap8x_field_length(result.get(), field), 0U) << field;
      continue;
    }
    EXPECT_EQ(bytes_of_display(display), field_bytes(result, field)) << field;
  }
  for (const auto& [field, display] : c.fields) {
    const char* shown = wrap8x_field(result.get(), field.c_str());
    EXPECT_EQ(shown != nullptr ? shown : "(null)", display) << field;
  }
  // A file made shows the fields that extracting it shows.
  if (wrap8x_outcome(result.get()) == 0 && c.mode != "from") {
    const Result read = convert(conversion("READ", output_of(result), "from"));
    ASSERT_EQ(wrap8x_outcome(read.get()), 0);
    for (uint32_t i = 0; wrap8x_field_name(i) != nullptr; ++i) {
      const char* field = wrap8x_field_name(i);
      EXPECT_STREQ(wrap8x_field(result.get(), field),
                   wrap8x_field(read.get(), field))
          << field;
      EXPECT_EQ(field_bytes(result, field), field_bytes(read, field)) << field;
    }
  }
}

// A laid-out part as the C API gives it.
struct Part {
  PartRow row;
  uint32_t present = 0;
  Bytes bytes;
};

std::vector<Part> parts_of(const Result& result) {
  std::vector<Part> parts;
  const Wrap8xResult* r = result.get();
  for (uint32_t i = 0; i < wrap8x_part_count(r); ++i) {
    Part part;
    part.row = {wrap8x_part_name(r, i), wrap8x_part_offset(r, i),
                wrap8x_part_size(r, i), wrap8x_part_value(r, i),
                wrap8x_part_check(r, i)};
    part.present = wrap8x_part_present(r, i);
    const uint8_t* bytes = wrap8x_part_bytes(r, i);
    part.bytes.assign(bytes, bytes + part.present);
    parts.push_back(std::move(part));
  }
  EXPECT_EQ(wrap8x_part_name(r, wrap8x_part_count(r)), nullptr);
  EXPECT_EQ(wrap8x_part_bytes(r, wrap8x_part_count(r)), nullptr);
  return parts;
}

// The parts whose check a failed decode's reason names.
bool checked_by(const std::string& reason, const std::string& part) {
  if (reason == "lengths") {
    return part == "entry_header_size" || part == "variable_data_length" ||
           part == "variable_data_length_again" || part == "payload_length";
  }
  return part == reason;
}

// The parts lay out the file that was read (from) or made (to): one after
// the other from offset 0, holding its bytes; a good file has every checked
// part right and its payload where the payload part is; a file refused has
// the part that failed its check last, but for the bytes not read.
void expect_parts(const Case& c, const Result& result) {
  const bool from = c.mode == "from";
  const int outcome = wrap8x_outcome(result.get());
  const std::vector<Part> parts = parts_of(result);
  if (outcome != 0 && !(outcome == 3 && from)) {
    EXPECT_TRUE(parts.empty());
    return;
  }
  const Bytes file = from ? c.input : output_of(result);
  uint32_t offset = 0;
  size_t present = 0;
  for (const Part& part : parts) {
    SCOPED_TRACE(part.row.name);
    EXPECT_EQ(part.row.offset, offset);
    EXPECT_LE(part.present, part.row.size);
    if (part.present > 0) {
      ASSERT_LE(part.row.offset + part.present, file.size());
      EXPECT_EQ(part.bytes,
                Bytes(file.begin() + part.row.offset,
                      file.begin() + part.row.offset + part.present));
    }
    EXPECT_EQ(part.row.value.empty(), part.present < part.row.size);
    offset = static_cast<uint32_t>(part.row.offset + part.row.size);
    present += part.present;
  }
  EXPECT_EQ(present, file.size());
  if (c.parts) {
    std::vector<PartRow> rows;
    for (const Part& part : parts) rows.push_back(part.row);
    EXPECT_EQ(rows.size(), c.parts->size());
    for (size_t i = 0; i < std::min(rows.size(), c.parts->size()); ++i) {
      EXPECT_EQ(rows[i].name, (*c.parts)[i].name) << i;
      EXPECT_EQ(rows[i].offset, (*c.parts)[i].offset) << rows[i].name;
      EXPECT_EQ(rows[i].size, (*c.parts)[i].size) << rows[i].name;
      EXPECT_EQ(rows[i].value, (*c.parts)[i].value) << rows[i].name;
      EXPECT_EQ(rows[i].check, (*c.parts)[i].check) << rows[i].name;
    }
  }
  const auto wrong =
      std::find_if(parts.begin(), parts.end(),
                   [](const Part& p) { return p.row.check == 0; });
  const std::string reason = wrap8x_reason(result.get());
  if (outcome == 0) {
    EXPECT_EQ(wrong, parts.end());
    const auto payload =
        std::find_if(parts.begin(), parts.end(),
                     [](const Part& p) { return p.row.name == "payload"; });
    ASSERT_NE(payload, parts.end());
    EXPECT_EQ(payload->bytes, from ? output_of(result) : c.input);
    for (const Part& part : parts) {
      if (part.row.name == "signature" || part.row.name == "marker" ||
          checked_by("lengths", part.row.name) || part.row.name == "checksum") {
        EXPECT_EQ(part.row.check, 1) << part.row.name;
      }
    }
  } else if (reason == "cut_short") {
    EXPECT_EQ(wrong, parts.end());
    ASSERT_FALSE(parts.empty());
    EXPECT_LT(parts.back().present, parts.back().row.size);
  } else {
    ASSERT_NE(wrong, parts.end()) << reason;
    EXPECT_TRUE(checked_by(reason, wrong->row.name)) << wrong->row.name;
    const size_t after = static_cast<size_t>(parts.end() - wrong) - 1;
    EXPECT_TRUE(after == 0 ||
                (after == 1 && parts.back().row.name == "unread"));
  }
}

// The reason, its words and the name's warning, as the row says; every
// reason has words.
void expect_explained(const Case& c, const Result& result) {
  const std::string reason = wrap8x_reason(result.get());
  const std::string detail = wrap8x_detail(result.get());
  EXPECT_EQ(reason, c.reason);
  EXPECT_EQ(detail.empty(), reason.empty()) << detail;
  if (c.detail) {
    EXPECT_EQ(detail, *c.detail);
  }
  EXPECT_EQ(wrap8x_name_warning(result.get()), c.name_warning);
  for (const char ch : detail + wrap8x_name_warning(result.get())) {
    EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "not printable ASCII: " << detail;
  }
}

std::vector<Case> table() {
  static constexpr char json[] =
#include "conformance_json.inc"
      ;
  const std::optional<Json> parsed = JsonReader::read(json);
  if (!parsed) {
    ADD_FAILURE() << "conformance.json is not JSON this reader reads";
    return {};
  }
  std::vector<std::string> errors;
  std::vector<Case> cases =
      ConformanceTable::cases(*parsed, variable_file, errors);
  for (const std::string& error : errors) {
    ADD_FAILURE() << "conformance.json: " << error;
  }
  return cases;
}

TEST(CApiTest, EveryRowOfTheConformanceTable) {
  for (const Case& c : table()) {
    SCOPED_TRACE(c.what);
    const Result result = convert(c);
    expect_same_as_program(c, result);
    expect_fields(c, result);
    expect_explained(c, result);
    expect_parts(c, result);
  }
}

TEST(CApiTest, FieldsOnlyOfAFileReadOrMade) {
  const Result made = convert(conversion("A", {1, 2, 3}));
  ASSERT_EQ(wrap8x_outcome(made.get()), 0);
  EXPECT_STREQ(wrap8x_file_name(made.get()), "A.8xp");
  EXPECT_STREQ(wrap8x_field(made.get(), "name"), "A");
  EXPECT_STREQ(wrap8x_field(made.get(), "payload_length"), "3");
  const Result failed = convert(conversion("A", {1}, "from"));
  EXPECT_EQ(wrap8x_outcome(failed.get()), 3);
  EXPECT_STREQ(wrap8x_status(failed.get()), "Conversion failed.");
  EXPECT_STREQ(wrap8x_file_name(failed.get()), "A.bin");
  EXPECT_EQ(wrap8x_field(failed.get(), "name"), nullptr);
  EXPECT_EQ(wrap8x_field_bytes(failed.get(), "name"), nullptr);
  EXPECT_EQ(wrap8x_field_length(failed.get(), "name"), 0U);
  const Result too_large =
      convert(conversion("A", Bytes(MAX_PAYLOAD + 1, 0x41)));
  EXPECT_EQ(wrap8x_outcome(too_large.get()), 3);
  EXPECT_EQ(wrap8x_field(too_large.get(), "name"), nullptr);
  const Result bad = convert(conversion({}, {1}));
  EXPECT_EQ(wrap8x_outcome(bad.get()), 1);
  EXPECT_STREQ(wrap8x_status(bad.get()), "Bad parameters.");
  EXPECT_STREQ(wrap8x_file_name(bad.get()), "");
  EXPECT_EQ(wrap8x_field(bad.get(), "name"), nullptr);
  // A decoded file has no field by another name.
  const Result decoded = convert(conversion("A", output_of(made), "from"));
  ASSERT_EQ(wrap8x_outcome(decoded.get()), 0);
  EXPECT_EQ(wrap8x_field(decoded.get(), "checksum"), nullptr);
  EXPECT_EQ(wrap8x_field_bytes(decoded.get(), "checksum"), nullptr);
}

// Every cut of a file is cut short, in words that say where it ends; the
// parts hold the bytes there are.
TEST(CApiTest, EveryCutSaysWhereTheFileEnds) {
  const Bytes file = variable_file(conversion("CUT", counting_bytes(20)));
  for (size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    const Result cut = convert(conversion(
        "CUT", Bytes(file.begin(), file.begin() + static_cast<long>(size)),
        "from"));
    EXPECT_STREQ(wrap8x_reason(cut.get()), "cut_short");
    const std::string detail = wrap8x_detail(cut.get());
    if (size == 0) {
      EXPECT_EQ(detail,
                "The file is empty, where a variable file is at least 76 "
                "bytes.");
      continue;
    }
    const std::vector<Part> parts = parts_of(cut);
    const auto ends =
        std::find_if(parts.begin(), parts.end(),
                     [](const Part& p) { return p.present < p.row.size; });
    ASSERT_NE(ends, parts.end());
    std::string label = wrap8x_part_label(
        cut.get(), static_cast<uint32_t>(ends - parts.begin()));
    label[0] = static_cast<char>(std::tolower(label[0]));
    EXPECT_NE(detail.find(std::string(ends->present == 0 ? "ends before the "
                                                         : "ends in the ") +
                          label + "."),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("it is " + std::to_string(size) +
                          (size == 1 ? " byte long" : " bytes long")),
              std::string::npos)
        << detail;
    EXPECT_EQ(detail.find("calls for 96") != std::string::npos, size >= 55)
        << detail;
  }
}

// A comment of every byte value but 0 (which ends the field) and the space
// (which the field's padding leaves out at its end): the bytes come back as
// they are, and their display form is printable ASCII that reads back to
// them.
TEST(CApiTest, DisplayFormReadsBackToEveryByte) {
  for (unsigned first = 1; first < 256; first += COMMENT_SIZE - 1) {
    std::string comment;
    for (unsigned b = first; b < 256 && comment.size() < COMMENT_SIZE - 1;
         ++b) {
      comment.push_back(static_cast<char>(b));
    }
    comment.push_back('.');
    SCOPED_TRACE(first);
    const Result decoded = convert(conversion(
        "B", variable_file(conversion("B", {}, {}, comment)), "from"));
    ASSERT_EQ(wrap8x_outcome(decoded.get()), 0);
    EXPECT_EQ(field_bytes(decoded, "comment"), comment);
    const std::string display = wrap8x_field(decoded.get(), "comment");
    EXPECT_EQ(bytes_of_display(display), comment) << display;
  }
  // Printable ASCII stands for itself, which the page relies on to show a
  // usual name as typed.
  const Result plain = convert(conversion(
      "P", variable_file(conversion("Az09_~ !", {}, {}, "x{}")), "from"));
  EXPECT_STREQ(wrap8x_field(plain.get(), "name"), "Az09_~ !");
  EXPECT_STREQ(wrap8x_field(plain.get(), "comment"), "x{}");
}

TEST(CApiTest, OptionsDefaultsAndLimits) {
  const auto keywords = [](const char* option) {
    std::string all;
    for (uint32_t i = 0; wrap8x_keyword(option, i) != nullptr; ++i) {
      all.append(wrap8x_keyword(option, i))
          .append("=")
          .append(std::to_string(wrap8x_keyword_code(option, i)))
          .append(" ");
    }
    return all;
  };
  EXPECT_EQ(keywords("type"), "prgm=5 protprgm=6 appv=21 ");
  EXPECT_EQ(keywords("mem"), "ram=0 arc=1 ");
  EXPECT_EQ(keywords("mode"), "from=-1 to=-1 ");
  EXPECT_EQ(keywords("if"), "");
  EXPECT_EQ(wrap8x_keyword_code("type", 3), -1);
  EXPECT_STREQ(wrap8x_default("type"), "protprgm");
  EXPECT_STREQ(wrap8x_default("mem"), "ram");
  EXPECT_STREQ(wrap8x_default("mode"), "to");
  EXPECT_STREQ(wrap8x_default("version"), "0");
  EXPECT_STREQ(wrap8x_default("comment"), "");
  EXPECT_EQ(wrap8x_default("if"), nullptr);

  std::string fields;
  for (uint32_t i = 0; wrap8x_field_name(i) != nullptr; ++i) {
    fields.append(wrap8x_field_name(i)).append(" ");
  }
  EXPECT_EQ(fields,
            "name type type_word version archived header_size comment "
            "payload_length ");

  std::string statuses;
  for (int outcome = -1; outcome <= 5; ++outcome) {
    const char* status = wrap8x_status_line(outcome);
    statuses.append(status != nullptr ? status : "(null)").append("|");
  }
  EXPECT_EQ(statuses,
            "(null)|Conversion succeeded.|Bad parameters.|Can't read input "
            "file.|Conversion failed.|Can't write output file.|(null)|");

  EXPECT_EQ(wrap8x_version_byte("300"), 44);
  EXPECT_EQ(wrap8x_version_byte("-1"), 255);
  EXPECT_EQ(wrap8x_version_byte("12ab"), 12);
  EXPECT_EQ(wrap8x_version_byte(""), 0);

  EXPECT_EQ(wrap8x_read_limit(), BUFFER_CAPACITY + 1);
  EXPECT_EQ(wrap8x_buffer_capacity(), BUFFER_CAPACITY);
  EXPECT_EQ(wrap8x_max_payload(), MAX_PAYLOAD);
  EXPECT_EQ(wrap8x_name_size(), NAME_SIZE);
  EXPECT_EQ(wrap8x_comment_size(), COMMENT_SIZE);

  const Bytes file = variable_file(conversion("A", {1}));
  EXPECT_EQ(wrap8x_is_variable_file(file.data(), 8), 1);
  EXPECT_EQ(wrap8x_is_variable_file(file.data(), 7), 0);
  const uint8_t other[] = "**TI83F!";
  EXPECT_EQ(wrap8x_is_variable_file(other, 8), 0);
  EXPECT_EQ(wrap8x_is_variable_file(nullptr, 0), 0);
}

// A conversion of `input` with these texts (each null where not given).
Result convert_texts(const char* name, Bytes input, const char* type = nullptr,
                     const char* mem = nullptr, const char* version = nullptr,
                     const char* comment = nullptr,
                     const char* mode = nullptr) {
  return Result(wrap8x_convert(name, type, mem, version, comment, mode,
                               input.data(),
                               static_cast<uint32_t>(input.size())));
}

// What wrap8x_describe() lists is what the command line does: each option
// word, keyword and default; each type's id and extension; the extensions,
// the signature and the standard streams' name; each outcome's status
// line; and the limits.
TEST(CApiTest, DescribeListsWhatTheCommandLineDoes) {
  const nlohmann::json core = nlohmann::json::parse(wrap8x_describe());
  EXPECT_EQ(core["version"], WRAP8X_VERSION);
  EXPECT_EQ(wrap8x_describe(), wrap8x_describe());

  const Bytes payload = counting_bytes(5);
  std::vector<std::string> words;
  for (const auto& option : core["options"]) {
    const std::string word = option["word"];
    SCOPED_TRACE(word);
    words.push_back(word);
    const std::string value = option["value"];
    std::vector<std::string> keywords;
    if (value == "keyword") {
      keywords = option["keywords"].get<std::vector<std::string>>();
      EXPECT_FALSE(keywords.empty());
    } else {
      EXPECT_FALSE(option.contains("keywords"));
      keywords = {value == "number" ? "12" : "x"};
    }
    // The parser takes each value, and nothing for a word unlisted.
    for (const std::string& keyword : keywords) {
      const std::vector<std::string> args = {"wrap8x", "A", "-" + word,
                                             keyword};
      const char* argv[] = {args[0].c_str(), args[1].c_str(), args[2].c_str(),
                            args[3].c_str()};
      ConversionOptions options;
      ParseFailure failure;
      EXPECT_TRUE(parse_command_line(4, argv, options, failure)) << keyword;
      const std::string wrong = "-" + word + "x";
      argv[2] = wrong.c_str();
      EXPECT_FALSE(parse_command_line(4, argv, options, failure));
      EXPECT_EQ(failure.error, ParseError::UNKNOWN_OPTION);
    }
    // Giving the default is leaving the option out.
    EXPECT_EQ(option.contains("default"), value != "path");
    if (!option.contains("default")) continue;
    const std::string given = option["default"];
    const char* texts[5] = {};
    const char* const names[] = {"type", "mem", "version", "comment", "mode"};
    for (size_t i = 0; i < 5; ++i) {
      if (word == names[i]) texts[i] = given.c_str();
    }
    EXPECT_EQ(output_of(convert_texts("D", payload, texts[0], texts[1],
                                      texts[2], texts[3], texts[4])),
              output_of(convert_texts("D", payload)));
  }
  EXPECT_EQ(words, (std::vector<std::string>{"if", "of", "mem", "type",
                                             "version", "comment", "mode"}));

  // Each type as -type stores it, and the file named after it.
  for (const auto& type : core["types"]) {
    const std::string word = type["word"];
    SCOPED_TRACE(word);
    const Result made = convert_texts("T", payload, word.c_str());
    ASSERT_EQ(wrap8x_outcome(made.get()), 0);
    const Bytes file = output_of(made);
    EXPECT_EQ(file.at(59), type["id"]);
    EXPECT_EQ(std::string(wrap8x_file_name(made.get())),
              "T" + type["extension"].get<std::string>());
    const std::string signature = core["signature"];
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), signature);
  }
  EXPECT_EQ(core["types"].size(), 3U);
  EXPECT_EQ(extension_for_type(0), core["other_type_extension"]);
  const Result extracted =
      convert_texts("R", output_of(convert_texts("R", payload)), nullptr,
                    nullptr, nullptr, nullptr, "from");
  EXPECT_EQ(std::string(wrap8x_file_name(extracted.get())),
            "R" + core["raw_extension"].get<std::string>());

  // Each outcome's status line, from the program: the one that a C API
  // cannot reach as well (it writes no file).
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_file(dir.file("in"), payload));
  ASSERT_TRUE(write_file(dir.file("big"), counting_bytes(BUFFER_CAPACITY + 1)));
  const std::vector<std::string> runs[] = {
      {"A", "-if", "in"},
      {"-if", "in"},
      {"A", "-if", "big"},
      {"A", "-if", "in", "-mode", "from"},
      {"A", "-if", "in", "-of", "no/such/folder/A.8xp"},
  };
  ASSERT_EQ(core["outcomes"].size(), std::size(runs));
  std::vector<std::string> outcome_words;
  for (size_t i = 0; i < std::size(runs); ++i) {
    const auto& outcome = core["outcomes"][i];
    outcome_words.push_back(outcome["word"]);
    EXPECT_EQ(outcome["number"], i);
    const Wrap8xRun run = run_wrap8x_in(dir.path(), runs[i]);
    EXPECT_EQ(run.out + run.err,
              line(outcome["status"].get<std::string>().c_str()))
        << outcome["word"];
  }
  EXPECT_EQ(outcome_words,
            (std::vector<std::string>{"succeeded", "bad_parameters",
                                      "cant_read", "failed", "cant_write"}));
  const Wrap8xRun to_stdout =
      run_wrap8x_in(dir.path(), {"A", "-if", "in", "-of", core["stdio_name"]});
  EXPECT_EQ(to_stdout.out.substr(0, 8), core["signature"]);

  // The limits, as a conversion keeps them.
  const auto& limits = core["limits"];
  const uint32_t capacity = limits["buffer_capacity"];
  const uint32_t largest = limits["max_payload"];
  const uint32_t read_limit = limits["read_limit"];
  EXPECT_EQ(
      wrap8x_output_length(convert_texts("L", counting_bytes(largest)).get()),
      capacity);
  EXPECT_EQ(
      wrap8x_outcome(convert_texts("L", counting_bytes(largest + 1)).get()), 3);
  EXPECT_EQ(
      wrap8x_outcome(convert_texts("L", counting_bytes(read_limit - 1)).get()),
      3);
  EXPECT_EQ(
      wrap8x_outcome(convert_texts("L", counting_bytes(read_limit)).get()), 2);
  const size_t name_size = limits["name_size"];
  const size_t comment_size = limits["comment_size"];
  const std::string long_name(name_size + 1, 'N');
  const std::string long_comment(comment_size + 1, 'c');
  const Result kept = convert_texts(long_name.c_str(), payload, nullptr,
                                    nullptr, nullptr, long_comment.c_str());
  EXPECT_EQ(std::string(wrap8x_field(kept.get(), "name")),
            long_name.substr(0, name_size));
  EXPECT_EQ(std::string(wrap8x_field(kept.get(), "comment")),
            long_comment.substr(0, comment_size));
}

#ifdef WRAP8X_CORPUS_DIR
// Every real file of the corpus, extracted by both, with the name that the
// manifest lists (which writes bytes outside printable ASCII as the display
// form does).
TEST(CApiTest, RealFilesAsTheProgram) {
  const std::string dir = WRAP8X_CORPUS_DIR;
  const auto rows = read_manifest(dir);
  if (rows.empty()) GTEST_SKIP() << "no corpus at " << dir;
  int decoded = 0;
  for (const auto& row : rows) {
    Case c = conversion("REAL", read_file(row.at("path")), "from");
    c.what = row.at("file");
    SCOPED_TRACE(c.what);
    const Result result = convert(c);
    c.status = wrap8x_status(result.get());
    expect_same_as_program(c, result);
    expect_parts(c, result);
    const std::string reason = wrap8x_reason(result.get());
    if (row.at("signature_ok") != "yes") {
      // An empty file holds no signature to be wrong.
      EXPECT_EQ(reason, c.input.empty() ? "cut_short" : "signature");
    }
    if (wrap8x_outcome(result.get()) != 0) {
      EXPECT_NE(reason, "");
      EXPECT_NE(std::string(wrap8x_detail(result.get())), "");
      continue;
    }
    ++decoded;
    // What follows the checksum is the manifest's trailing bytes.
    const bool trailing = row.at("trailing_bytes") != "0";
    EXPECT_EQ(reason, trailing ? "trailing_bytes" : "");
    const uint32_t last = wrap8x_part_count(result.get()) - 1;
    EXPECT_STREQ(wrap8x_part_name(result.get(), last),
                 trailing ? "trailing" : "checksum");
    if (trailing) {
      EXPECT_EQ(std::to_string(wrap8x_part_size(result.get(), last)),
                row.at("trailing_bytes"));
    }
    c.fields = {{"name", row.at("name")},
                {"type", row.at("type")},
                {"version", row.at("version")}};
    expect_fields(c, result);
  }
  EXPECT_GT(decoded, 0);
}
#endif

}  // namespace
