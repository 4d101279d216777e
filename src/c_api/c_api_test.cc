// The C API against the wrap8x program: for each row of the conformance
// table, the conversion on memory must give the program's status line, exit
// status, output bytes and output file name, the program being run in a
// scratch directory with the same arguments and the input as a file; and
// both must give the row's status line. The C API's JSON texts are read
// with nlohmann-json.
#include "c_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "conformance_table.h"
#include "test_util.h"
#include "variable_file.h"

namespace {

using nlohmann::json;

const char* c_text(const Text& text) { return text ? text->c_str() : nullptr; }

// What wrap8x_convert() gives: its JSON text, read, and its output.
struct Converted {
  json result;
  Bytes output;

  bool succeeded() const { return result["outcome_word"] == "succeeded"; }
};

Converted convert(const Case& c) {
  Wrap8xResult* result = wrap8x_convert(
      c_text(c.name), c_text(c.type), c_text(c.mem), c_text(c.version),
      c_text(c.comment), c_text(c.mode), c_text(c.input_name), c.input.data(),
      static_cast<uint32_t>(c.input.size()));
  const uint8_t* output = wrap8x_output(result);
  Converted converted{json::parse(wrap8x_json(result), nullptr, false),
                      Bytes(output, output + wrap8x_output_length(result))};
  wrap8x_free(result);
  EXPECT_FALSE(converted.result.is_discarded()) << c.what;
  return converted;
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
  const Converted made = convert(c);
  EXPECT_TRUE(made.succeeded()) << c.what;
  return made.output;
}

// The input file of the program's run. No derived name ends like this, so it
// never collides with the output; and giving -if changes neither validity
// nor the derived output name (the output is derived either way).
constexpr char INPUT_FILE[] = "input.raw";

// The program's arguments for the case: those that wrap8x_convert()
// documents, each option given and then the name, but for the input, read
// from INPUT_FILE, and the output path where the case gives one.
std::vector<std::string> arguments(const Case& c) {
  const Text input = std::string(INPUT_FILE);
  const std::pair<const char*, const Text*> options[] = {
      {"-type", &c.type},       {"-mem", &c.mem},   {"-version", &c.version},
      {"-comment", &c.comment}, {"-mode", &c.mode}, {"-if", &input},
      {"-of", &c.output_path},
  };
  std::vector<std::string> args;
  for (const auto& [option, value] : options) {
    if (!*value) continue;
    args.push_back(option);
    args.push_back(**value);
  }
  if (c.name) args.push_back(*c.name);
  return args;
}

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
void expect_same_as_program(const Case& c, const Converted& converted) {
  const bool succeeded = converted.succeeded();
  const std::string status = converted.result["status"];
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(converted.result["output_length"], converted.output.size());
  if (!succeeded) {
    EXPECT_TRUE(converted.output.empty());
  }

  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::vector<std::string> args = arguments(c);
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
      c.output_path.value_or(converted.result["file_name"]);
  std::vector<std::string> expected_files{INPUT_FILE};
  if (succeeded) {
    expected_files.push_back(file_name);
    EXPECT_EQ(read_file(dir.file(file_name)), converted.output);
  }
  std::sort(expected_files.begin(), expected_files.end());
  EXPECT_EQ(list_dir(dir.path()), expected_files);
}

// The JSON types of the members of every result, which the doors rely on.
void expect_shape(const json& result) {
  const std::set<std::string> members = {
      "outcome",      "outcome_word", "status",    "notice",        "reason",
      "detail",       "direction",    "file_name", "output_length", "fields",
      "name_warning", "parts",        "limits"};
  std::set<std::string> found;
  for (const auto& [key, value] : result.items()) found.insert(key);
  EXPECT_EQ(found, members);
  for (const char* text : {"outcome_word", "status", "reason", "detail",
                           "direction", "file_name", "name_warning"}) {
    EXPECT_TRUE(result[text].is_string()) << text;
  }
  EXPECT_TRUE(result["outcome"].is_number_integer());
  EXPECT_TRUE(result["output_length"].is_number_integer());
  EXPECT_TRUE(result["parts"].is_array());
  const json& notice = result["notice"];
  if (!notice.is_null()) {
    for (const char* text : {"kind", "title", "text", "next"}) {
      EXPECT_TRUE(notice[text].is_string()) << text;
      EXPECT_NE(notice[text], "") << text;
    }
    EXPECT_TRUE(notice["hold"].is_boolean());
    for (const json& mark : notice["marked"]) {
      EXPECT_TRUE(mark["part"].is_string());
      EXPECT_TRUE(mark["fits"].is_boolean() || mark["fits"].is_null());
    }
    EXPECT_EQ(notice.size(), 6U);
  }
  EXPECT_EQ(result["limits"], json::parse(wrap8x_describe())["limits"]);
  const json& fields = result["fields"];
  EXPECT_EQ(fields.is_null(), result["outcome_word"] != "succeeded");
  if (fields.is_null()) return;
  for (const char* bytes : {"name", "comment"}) {
    EXPECT_TRUE(fields[bytes]["display"].is_string()) << bytes;
    EXPECT_TRUE(fields[bytes]["hex"].is_string()) << bytes;
  }
  for (const char* number :
       {"type", "version", "archived", "header_size", "payload_length"}) {
    EXPECT_TRUE(fields[number].is_number_integer()) << number;
  }
  EXPECT_TRUE(fields["type_word"].is_string());
  EXPECT_EQ(fields.size(), 8U);
}

// The bytes that a display form stands for; nullopt where the text is not
// one (not printable ASCII, or a backslash that starts neither "\\" nor "\x"
// and two upper-case hexadecimal digits).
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

// The bytes of a field's "hex".
std::string bytes_of_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(
        static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  EXPECT_EQ(hex.size() % 2, 0U) << hex;
  return bytes;
}

// Where the conversion succeeded, the display form of each field of bytes
// reads back to its bytes, and the fields the row lists are as it says.
void expect_fields(const Case& c, const Converted& converted) {
  if (!converted.succeeded()) return;
  const json& fields = converted.result["fields"];
  for (const char* bytes : {"name", "comment"}) {
    const std::string display = fields[bytes]["display"];
    EXPECT_EQ(bytes_of_display(display), bytes_of_hex(fields[bytes]["hex"]))
        << bytes << ": " << display;
  }
  for (const auto& [field, expected] : c.fields.items()) {
    const json& shown = field == "name" || field == "comment"
                            ? fields[field]["display"]
                            : fields[field];
    EXPECT_EQ(shown, expected) << field;
  }
  // A file made shows the fields that extracting it shows.
  if (c.mode != "from") {
    const Converted read =
        convert(conversion("READ", converted.output, "from"));
    ASSERT_TRUE(read.succeeded());
    EXPECT_EQ(fields, read.result["fields"]);
  }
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
// the other from offset 0, as far as its bytes go; a good file has every
// checked part right and its payload where the payload part is; a file
// refused has the part that failed its check last, but for the bytes not
// read.
void expect_parts(const Case& c, const Converted& converted) {
  const json& result = converted.result;
  const bool from = result["direction"] == "from";
  EXPECT_EQ(from, c.mode == "from");
  const json& parts = result["parts"];
  const std::string outcome = result["outcome_word"];
  if (outcome != "succeeded" && !(outcome == "failed" && from)) {
    EXPECT_TRUE(parts.empty());
    return;
  }
  const Bytes& file = from ? c.input : converted.output;
  uint32_t offset = 0;
  size_t present = 0;
  for (const json& part : parts) {
    SCOPED_TRACE(part.dump());
    EXPECT_EQ(part["offset"], offset);
    EXPECT_LE(part["present"], part["size"]);
    EXPECT_EQ(part["value"] == "", part["present"] < part["size"]);
    EXPECT_TRUE(part["label"].is_string() && part["label"] != "");
    offset = part["offset"].get<uint32_t>() + part["size"].get<uint32_t>();
    present += part["present"].get<size_t>();
  }
  EXPECT_EQ(present, file.size());
  if (c.parts) {
    json rows = json::array();
    for (const json& part : parts) {
      rows.push_back({part["name"], part["offset"], part["size"], part["value"],
                      part["check"]});
    }
    EXPECT_EQ(rows, *c.parts);
  }
  const auto wrong =
      std::find_if(parts.begin(), parts.end(),
                   [](const json& p) { return p["check"] == 0; });
  const std::string reason = result["reason"];
  if (outcome == "succeeded") {
    EXPECT_EQ(wrong, parts.end());
    const auto payload =
        std::find_if(parts.begin(), parts.end(),
                     [](const json& p) { return p["name"] == "payload"; });
    ASSERT_NE(payload, parts.end());
    const auto at = file.begin() + (*payload)["offset"].get<long>();
    EXPECT_EQ(Bytes(at, at + (*payload)["size"].get<long>()),
              from ? converted.output : c.input);
    for (const json& part : parts) {
      const std::string name = part["name"];
      if (name == "signature" || name == "marker" ||
          checked_by("lengths", name) || name == "checksum") {
        EXPECT_EQ(part["check"], 1) << name;
      }
    }
  } else if (reason == "cut_short") {
    EXPECT_EQ(wrong, parts.end());
    ASSERT_FALSE(parts.empty());
    EXPECT_LT(parts.back()["present"], parts.back()["size"]);
  } else {
    ASSERT_NE(wrong, parts.end()) << reason;
    EXPECT_TRUE(checked_by(reason, (*wrong)["name"])) << *wrong;
    const auto after = parts.end() - wrong - 1;
    EXPECT_TRUE(after == 0 || (after == 1 && parts.back()["name"] == "unread"));
  }
}

// The reason, its words and the name's warning, as the row says; every
// reason has words.
void expect_explained(const Case& c, const Converted& converted) {
  const std::string reason = converted.result["reason"];
  const std::string detail = converted.result["detail"];
  const std::string warning = converted.result["name_warning"];
  EXPECT_EQ(reason, c.reason);
  EXPECT_EQ(detail.empty(), reason.empty()) << detail;
  if (c.detail) {
    EXPECT_EQ(detail, *c.detail);
  }
  if (c.notice) {
    const json& notice = converted.result["notice"];
    EXPECT_EQ(notice.is_null() ? json() : notice["kind"], *c.notice);
  }
  EXPECT_EQ(warning, c.name_warning);
  for (const char ch : detail) {
    EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "not printable ASCII: " << detail;
  }
  // The warning speaks of the name's characters: UTF-8, without a control
  // character.
  for (const char ch : warning) {
    EXPECT_TRUE(static_cast<uint8_t>(ch) >= 0x20 && ch != 0x7F) << warning;
  }
  const std::string read_back =
      nlohmann::json::parse(
          nlohmann::json(warning).dump(
              -1, ' ', false, nlohmann::json::error_handler_t::replace))
          .get<std::string>();
  EXPECT_EQ(read_back, warning) << "not UTF-8";
}

std::vector<Case> table() {
  static constexpr char text[] =
#include "conformance_json.inc"
      ;
  const json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded()) {
    ADD_FAILURE() << "conformance.json is not JSON";
    return {};
  }
  std::vector<std::string> errors;
  std::vector<Case> cases =
      ConformanceTable::cases(parsed, variable_file, errors);
  for (const std::string& error : errors) {
    ADD_FAILURE() << "conformance.json: " << error;
  }
  return cases;
}

TEST(CApiTest, EveryRowOfTheConformanceTable) {
  for (const Case& c : table()) {
    SCOPED_TRACE(c.what);
    const Converted converted = convert(c);
    expect_shape(converted.result);
    expect_same_as_program(c, converted);
    expect_fields(c, converted);
    expect_explained(c, converted);
    expect_parts(c, converted);
  }
}

TEST(CApiTest, FieldsOnlyOfAFileReadOrMade) {
  const Converted made = convert(conversion("A", {1, 2, 3}));
  ASSERT_TRUE(made.succeeded());
  EXPECT_EQ(made.result["file_name"], "A.8xp");
  EXPECT_EQ(made.result["fields"]["name"]["hex"], "41");
  EXPECT_EQ(made.result["fields"]["payload_length"], 3);
  const Converted failed = convert(conversion("A", {1}, "from"));
  EXPECT_EQ(failed.result["outcome_word"], "failed");
  EXPECT_EQ(failed.result["file_name"], "A.bin");
  EXPECT_TRUE(failed.result["fields"].is_null());
  const Converted too_large =
      convert(conversion("A", Bytes(MAX_PAYLOAD + 1, 0x41)));
  EXPECT_EQ(too_large.result["outcome_word"], "failed");
  EXPECT_TRUE(too_large.result["fields"].is_null());
  const Converted bad = convert(conversion({}, {1}));
  EXPECT_EQ(bad.result["outcome_word"], "bad_parameters");
  EXPECT_EQ(bad.result["file_name"], "");
  EXPECT_TRUE(bad.result["fields"].is_null());
  EXPECT_TRUE(bad.result["parts"].empty());
}

// Every cut of a file is cut short, in words that say where it ends.
TEST(CApiTest, EveryCutSaysWhereTheFileEnds) {
  const Bytes file = variable_file(conversion("CUT", counting_bytes(20)));
  for (size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    const Converted cut = convert(conversion(
        "CUT", Bytes(file.begin(), file.begin() + static_cast<long>(size)),
        "from"));
    EXPECT_EQ(cut.result["reason"], "cut_short");
    const std::string detail = cut.result["detail"];
    if (size == 0) {
      EXPECT_EQ(detail,
                "The file is empty, where a variable file is at least 76 "
                "bytes.");
      continue;
    }
    const json& parts = cut.result["parts"];
    const auto ends =
        std::find_if(parts.begin(), parts.end(),
                     [](const json& p) { return p["present"] < p["size"]; });
    ASSERT_NE(ends, parts.end());
    std::string label = (*ends)["label"];
    label[0] = static_cast<char>(std::tolower(label[0]));
    EXPECT_NE(
        detail.find(std::string((*ends)["present"] == 0 ? "ends before the "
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
    const Converted decoded = convert(conversion(
        "B", variable_file(conversion("B", {}, {}, comment)), "from"));
    ASSERT_TRUE(decoded.succeeded());
    const json& field = decoded.result["fields"]["comment"];
    EXPECT_EQ(bytes_of_hex(field["hex"]), comment);
    EXPECT_EQ(bytes_of_display(field["display"]), comment) << field;
  }
  // Printable ASCII stands for itself, which the page relies on to show a
  // usual name as typed.
  const Converted plain = convert(conversion(
      "P", variable_file(conversion("Az09_~ !", {}, {}, "x{}")), "from"));
  EXPECT_EQ(plain.result["fields"]["name"]["display"], "Az09_~ !");
  EXPECT_EQ(plain.result["fields"]["comment"]["display"], "x{}");
}

// A name's bytes that are not UTF-8 reach the file name as U+FFFD, and the
// file itself stores them as they are.
TEST(CApiTest, AFileNameOfBytesThatAreNotUtf8) {
  const Converted made = convert(conversion(std::string("\xC3\xA9\xFF"), {1}));
  ASSERT_TRUE(made.succeeded());
  EXPECT_EQ(made.result["file_name"], "\xC3\xA9\xEF\xBF\xBD.8xp");
  EXPECT_EQ(made.result["fields"]["name"]["hex"], "c3a9ff");
}

// A conversion of `input` with these texts (each null where not given).
Converted convert_texts(const char* name, Bytes input,
                        const char* type = nullptr, const char* mem = nullptr,
                        const char* version = nullptr,
                        const char* comment = nullptr,
                        const char* mode = nullptr) {
  Case c;
  c.what = name != nullptr ? name : "(no name)";
  const auto text = [](const char* t) { return t ? Text(t) : std::nullopt; };
  c.name = text(name);
  c.type = text(type);
  c.mem = text(mem);
  c.version = text(version);
  c.comment = text(comment);
  c.mode = text(mode);
  c.input = std::move(input);
  return convert(c);
}

// What wrap8x_describe() lists is what the command line does: each option
// word, keyword and default; each type's id and extension; the extensions,
// the signature and the standard streams' name; each outcome's status
// line; and the limits.
TEST(CApiTest, DescribeListsWhatTheCommandLineDoes) {
  const json core = json::parse(wrap8x_describe());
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
      // What each keyword sets, as the parser sets it.
      if (value == "keyword") {
        const int set =
            option["sets"].at(static_cast<size_t>(&keyword - keywords.data()));
        EXPECT_EQ(word == "mem"    ? options.archived
                  : word == "type" ? options.type_id
                                   : static_cast<int>(options.direction),
                  set)
            << keyword;
      }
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
    EXPECT_EQ(convert_texts("D", payload, texts[0], texts[1], texts[2],
                            texts[3], texts[4])
                  .output,
              convert_texts("D", payload).output);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"if", "of", "mem", "type",
                                             "version", "comment", "mode"}));

  // Each type as -type stores it, and the file named after it.
  for (const auto& type : core["types"]) {
    const std::string word = type["word"];
    SCOPED_TRACE(word);
    const Converted made = convert_texts("T", payload, word.c_str());
    ASSERT_TRUE(made.succeeded());
    EXPECT_EQ(made.output.at(59), type["id"]);
    EXPECT_EQ(made.result["fields"]["type"], type["id"]);
    EXPECT_EQ(made.result["fields"]["type_word"], word);
    EXPECT_FALSE(type["name"].get<std::string>().empty());
    EXPECT_EQ(made.result["file_name"],
              "T" + type["extension"].get<std::string>());
    EXPECT_EQ(std::string(made.output.begin(), made.output.begin() + 8),
              core["signature"]);
  }
  EXPECT_EQ(core["types"].size(), 3U);
  EXPECT_EQ(extension_for_type(0), core["other_type_extension"]);
  const Converted extracted =
      convert_texts("R", convert_texts("R", payload).output, nullptr, nullptr,
                    nullptr, nullptr, "from");
  EXPECT_EQ(extracted.result["file_name"],
            "R" + core["raw_extension"].get<std::string>());

  // Each outcome's status line, from the program: the one that the C API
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
  const json& limits = core["limits"];
  const uint32_t capacity = limits["buffer_capacity"];
  const uint32_t largest = limits["max_payload"];
  const uint32_t read_limit = limits["read_limit"];
  EXPECT_EQ(convert_texts("L", counting_bytes(largest)).output.size(),
            capacity);
  const auto outcome_of = [](size_t size) {
    return convert_texts("L", counting_bytes(size)).result["outcome_word"];
  };
  EXPECT_EQ(outcome_of(largest + 1), "failed");
  EXPECT_EQ(outcome_of(read_limit - 1), "failed");
  EXPECT_EQ(outcome_of(read_limit), "cant_read");
  const size_t name_size = limits["name_size"];
  const size_t comment_size = limits["comment_size"];
  const std::string long_name(name_size + 1, 'N');
  const std::string long_comment(comment_size + 1, 'c');
  const Converted kept = convert_texts(long_name.c_str(), payload, nullptr,
                                       nullptr, nullptr, long_comment.c_str());
  EXPECT_EQ(kept.result["fields"]["name"]["display"],
            long_name.substr(0, name_size));
  EXPECT_EQ(kept.result["fields"]["comment"]["display"],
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
    const Converted converted = convert(c);
    c.status = converted.result["status"];
    expect_shape(converted.result);
    expect_same_as_program(c, converted);
    expect_parts(c, converted);
    const std::string reason = converted.result["reason"];
    if (row.at("signature_ok") != "yes") {
      // An empty file holds no signature to be wrong.
      EXPECT_EQ(reason, c.input.empty() ? "cut_short" : "signature");
    }
    if (!converted.succeeded()) {
      EXPECT_NE(reason, "");
      EXPECT_NE(converted.result["detail"], "");
      continue;
    }
    ++decoded;
    // What follows the checksum is the manifest's trailing bytes.
    const bool trailing = row.at("trailing_bytes") != "0";
    EXPECT_EQ(reason, trailing ? "trailing_bytes" : "");
    const json& last = converted.result["parts"].back();
    EXPECT_EQ(last["name"], trailing ? "trailing" : "checksum");
    if (trailing) {
      EXPECT_EQ(std::to_string(last["size"].get<int>()),
                row.at("trailing_bytes"));
    }
    c.fields = {{"name", row.at("name")},
                {"type", std::stoi(row.at("type"))},
                {"version", std::stoi(row.at("version"))}};
    expect_fields(c, converted);
  }
  EXPECT_GT(decoded, 0);
}
#endif

}  // namespace
