// The cases that every door is held to, and the real files of the corpus,
// as cases/make_cases.py writes them into the build tree (WRAP8X_CASES_DIR,
// expected.json and the files beside it): each case's texts and input, and
// what it must give. Read with nlohmann-json.
#ifndef WRAP8X_CASES_CASE_TABLE_H_
#define WRAP8X_CASES_CASE_TABLE_H_

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"

using Text = std::optional<std::string>;

// A case: the texts of wrap8x_convert() (absent for null) and its input;
// what the program is given besides -if, and the file it must write (absent
// for none); the members of the C API's JSON result that the case fixes,
// and the output bytes.
struct Case {
  std::string what;
  Text name;
  Text type;
  Text mem;
  Text version;
  Text comment;
  Text mode;
  Text input_name;
  Bytes input;
  std::vector<std::string> arguments;
  Text written;
  nlohmann::json result = nlohmann::json::object();
  Bytes output;
};

// The cases that the program and the C API take (those for a package alone
// left out), the real files, or why there are none, and the limits that the
// cases were made with.
struct CaseTable {
  nlohmann::json limits;
  std::vector<Case> cases;
  std::vector<Case> corpus;
  std::string no_corpus;
};

namespace case_table {

using Json = nlohmann::json;

// A text: a string, the bytes of {"hex"}, or absent for null.
inline Text text(const Json& form) {
  if (form.is_null()) return std::nullopt;
  if (form.is_string()) return form.get<std::string>();
  std::string bytes;
  const std::string hex = form.at("hex");
  for (size_t i = 0; i + 1 < hex.size(); i += 3) {
    bytes.push_back(
        static_cast<char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// A file of the table: relative to its folder, or a real file's path.
inline Bytes bytes(const std::string& dir, const Json& file) {
  if (file.is_null()) return {};
  const std::string path = file;
  return read_file(path.front() == '/' ? path : dir + "/" + path);
}

inline Case case_of(const std::string& dir, const Json& entry) {
  Case c;
  c.what = entry.at("what");
  const Json& texts = entry.at("texts");
  c.name = text(texts.at("name"));
  c.type = text(texts.at("type"));
  c.mem = text(texts.at("mem"));
  c.version = text(texts.at("version"));
  c.comment = text(texts.at("comment"));
  c.mode = text(texts.at("mode"));
  c.input_name = text(texts.at("input_name"));
  c.input = bytes(dir, entry.at("input"));
  for (const Json& argument : entry.at("program").at("arguments")) {
    c.arguments.push_back(*text(argument));
  }
  c.written = text(entry.at("program").at("file"));
  c.result = entry.at("result");
  c.output = bytes(dir, entry.at("output"));
  return c;
}

}  // namespace case_table

// Bytes in lower-case hexadecimal, as the fields of the C API's JSON give
// them.
inline std::string hex_of(const Bytes& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t b : bytes) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0xF]);
  }
  return hex;
}

// The table in `dir`; a table that cannot be read is a test failure.
inline CaseTable read_cases(const std::string& dir = WRAP8X_CASES_DIR) {
  using case_table::Json;
  CaseTable table;
  const Json expected =
      Json::parse(read_text(dir + "/expected.json"), nullptr, false);
  if (expected.is_discarded() || !expected.contains("cases")) {
    ADD_FAILURE() << "no table of cases in " << dir << ": build the tests";
    return table;
  }
  table.limits = expected["limits"];
  for (const Json& entry : expected["cases"]) {
    if (!entry["texts"].is_null()) {
      table.cases.push_back(case_table::case_of(dir, entry));
    }
  }
  const Json& corpus = expected["corpus"];
  table.no_corpus = corpus["skip"].is_null() ? "" : corpus["skip"];
  for (const Json& entry : corpus["cases"]) {
    table.corpus.push_back(case_table::case_of(dir, entry));
  }
  if (table.cases.empty()) ADD_FAILURE() << "no cases in " << dir;
  return table;
}

#endif  // WRAP8X_CASES_CASE_TABLE_H_
