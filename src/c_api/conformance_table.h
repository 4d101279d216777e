// The conformance table (conformance.json) as C++: its rows as cases, read
// with nlohmann-json. The table's own "about" says what a row holds.
#ifndef WRAP8X_C_API_CONFORMANCE_TABLE_H_
#define WRAP8X_C_API_CONFORMANCE_TABLE_H_

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_util.h"
#include "variable_file.h"

using Text = std::optional<std::string>;

// A row of the table: the texts of wrap8x_convert() (absent for null), the
// input bytes, the status line every door gives, the program's -of where
// the row gives one, and what the C API's JSON result must hold: the
// members of its fields that the row lists, its reason (empty where the row
// gives none), its detail and its parts where the row gives them, and its
// name warning (empty where none).
struct Case {
  std::string what;
  Text name;
  Text type;
  Text mem;
  Text version;
  Text comment;
  Text mode;
  Bytes input;
  std::string status;
  nlohmann::json fields = nlohmann::json::object();
  Text output_path;
  std::string reason;
  Text detail;
  std::string name_warning;
  std::optional<nlohmann::json> parts;
};

// The table's rows as cases. `make_file` converts a case's texts and input in
// the direction to and gives the variable file (for an input described as a
// "file"). Adds to `errors` what it cannot read.
class ConformanceTable {
 public:
  using Json = nlohmann::json;
  using MakeFile = std::function<Bytes(const Case&)>;

  static std::vector<Case> cases(const Json& table, const MakeFile& make_file,
                                 std::vector<std::string>& errors) {
    ConformanceTable reader(table, make_file, errors);
    std::vector<Case> cases;
    for (const Json& row : table.at("rows")) {
      Case c = reader.texts_and_input(row);
      c.what = row.at("what");
      c.status = row.at("status");
      c.output_path = text(row, "of");
      c.reason = row.value("reason", "");
      c.detail = text(row, "detail");
      c.name_warning = row.value("name_warning", "");
      if (row.contains("parts")) c.parts = row["parts"];
      c.fields = row.value("fields", Json::object());
      cases.push_back(std::move(c));
    }
    if (cases.empty()) errors.push_back("no rows");
    return cases;
  }

 private:
  ConformanceTable(const Json& table, const MakeFile& make_file,
                   std::vector<std::string>& errors)
      : table_(table), make_file_(make_file), errors_(errors) {}

  // A text: a string, or {"prefix", "repeat", "times"}; absent for null or
  // a member not there.
  static Text text(const Json& form, const char* member) {
    if (!form.contains(member) || form[member].is_null()) return std::nullopt;
    const Json& value = form[member];
    if (value.is_string()) return value.get<std::string>();
    std::string text = value.value("prefix", "");
    const std::string repeat = value.at("repeat");
    for (int i = 0; i < value.at("times").get<int>(); ++i) text += repeat;
    return text;
  }

  // A size: a number, or a limit's name with +N or -N after it.
  size_t size(const Json& form) {
    if (form.is_number()) return form.get<size_t>();
    const std::string text = form;
    const size_t sign = text.find_first_of("+-");
    const std::string limit = text.substr(0, sign);
    int64_t value = 0;
    if (limit == "max_payload") {
      value = MAX_PAYLOAD;
    } else if (limit == "buffer_capacity") {
      value = BUFFER_CAPACITY;
    } else {
      errors_.push_back("no limit named " + limit);
    }
    if (sign != std::string::npos) {
      const int64_t offset = std::stoll(text.substr(sign + 1));
      value += text[sign] == '+' ? offset : -offset;
    }
    return static_cast<size_t>(value);
  }

  static Bytes hex(const std::string& text) {
    Bytes bytes;
    std::string digits;
    for (const char c : text) {
      if (c != ' ') digits.push_back(c);
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
      bytes.push_back(
          static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
  }

  Bytes input(const Json& form) {
    if (form.contains("counting")) {
      return counting_bytes(size(form["counting"]),
                            form.value<uint8_t>("first", 0));
    }
    if (form.contains("hex")) return hex(form["hex"]);
    if (!form.contains("file")) {
      errors_.push_back("an input of no known kind: " + form.dump());
      return {};
    }
    const Json& file = form["file"];
    const Json& described = file.is_string()
                                ? table_.at("files").at(file.get<std::string>())
                                : file;
    Bytes bytes = make_file_(texts_and_input(described));
    if (form.contains("append")) {
      const Bytes more = hex(form["append"]);
      bytes.insert(bytes.end(), more.begin(), more.end());
    }
    if (form.contains("xor")) {
      const auto offset = form["xor"].at(0).get<size_t>();
      if (offset < bytes.size())
        bytes[offset] ^= form["xor"].at(1).get<uint8_t>();
    }
    if (form.contains("cut")) {
      bytes.resize(std::min(bytes.size(), size(form["cut"])));
    }
    return bytes;
  }

  Case texts_and_input(const Json& form) {
    Case c;
    c.name = text(form, "name");
    c.type = text(form, "type");
    c.mem = text(form, "mem");
    c.version = text(form, "version");
    c.comment = text(form, "comment");
    c.mode = text(form, "mode");
    c.input = input(form.at("input"));
    return c;
  }

  const Json& table_;
  const MakeFile& make_file_;
  std::vector<std::string>& errors_;
};

#endif  // WRAP8X_C_API_CONFORMANCE_TABLE_H_
