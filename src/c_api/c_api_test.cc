// The C API held to every case and every real file (cases/): the
// conversion on memory must give each case's output bytes and the members
// of the JSON result that the case fixes, in the shape that the doors rely
// on, with the file laid out part by part. The C API's JSON texts are read
// with nlohmann-json.
#include "c_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "case_table.h"
#include "command_line.h"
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

// A variable file, as the C API makes it.
Bytes variable_file(const Case& c) {
  const Converted made = convert(c);
  EXPECT_TRUE(made.succeeded()) << c.what;
  return made.output;
}

// The JSON types of the members of every result, which the doors rely on
// (a later version may add members).
void expect_shape(const json& result) {
  for (const char* member :
       {"outcome", "outcome_word", "status", "notice", "reason", "detail",
        "direction", "file_name", "output_length", "fields", "name_warning",
        "parts", "limits"}) {
    EXPECT_TRUE(result.contains(member)) << member;
  }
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

// That `given` holds what `expected` does: the same value, or for an object
// the same value for each of its members (a later version may add others).
void expect_holds(const json& given, const json& expected,
                  const std::string& member) {
  if (!expected.is_object() || !given.is_object()) {
    EXPECT_EQ(given, expected) << member;
    return;
  }
  for (const auto& [key, value] : expected.items()) {
    expect_holds(given.contains(key) ? given[key] : json(), value,
                 member + "." + key);
  }
}

// The output, and each member of the result that the case fixes: the
// notice by its kind, the parts as [name, offset, size, value, check].
void expect_as_case(const Case& c, const Converted& converted) {
  EXPECT_EQ(converted.output, c.output);
  for (const auto& [member, expected] : c.result.items()) {
    const json& given = converted.result[member];
    if (member == "notice") {
      EXPECT_EQ(given.is_null() ? json() : given["kind"], expected);
    } else if (member == "parts") {
      json rows = json::array();
      for (const json& part : given) {
        rows.push_back({part["name"], part["offset"], part["size"],
                        part["value"], part["check"]});
      }
      EXPECT_EQ(rows, expected);
    } else {
      expect_holds(given, expected, member);
    }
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
  const bool from = c.mode == "from";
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

// Every reason has words, in printable ASCII; the name's warning speaks of
// the name's characters: UTF-8, without a control character.
void expect_explained(const Converted& converted) {
  const std::string reason = converted.result["reason"];
  const std::string detail = converted.result["detail"];
  const std::string warning = converted.result["name_warning"];
  EXPECT_EQ(detail.empty(), reason.empty()) << detail;
  for (const char ch : detail) {
    EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << "not printable ASCII: " << detail;
  }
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

// Converts a case, and holds the result to it.
void expect_converts_as_case(const Case& c) {
  SCOPED_TRACE(c.what);
  const Converted converted = convert(c);
  expect_shape(converted.result);
  expect_as_case(c, converted);
  expect_explained(converted);
  expect_parts(c, converted);
}

TEST(CApiTest, EveryCase) {
  const CaseTable table = read_cases();
  EXPECT_EQ(table.limits, json::parse(wrap8x_describe())["limits"]);
  for (const Case& c : table.cases) expect_converts_as_case(c);
}

TEST(CApiTest, EveryRealFile) {
  const CaseTable table = read_cases();
  if (table.corpus.empty()) GTEST_SKIP() << table.no_corpus;
  for (const Case& c : table.corpus) expect_converts_as_case(c);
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

}  // namespace
