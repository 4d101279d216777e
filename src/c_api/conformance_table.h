// The conformance table (conformance.json) as C++: a reader of the JSON that
// the table uses (objects, arrays, strings, integers, null, true and false)
// and its rows as cases. The table's own "about" says what a row holds.
#ifndef WRAP8X_C_API_CONFORMANCE_TABLE_H_
#define WRAP8X_C_API_CONFORMANCE_TABLE_H_

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_util.h"
#include "variable_file.h"

// A JSON value. An absent one (a member that is not there) is NONE.
struct Json {
  enum class Kind { NONE, NUL, TRUTH, NUMBER, STRING, ARRAY, OBJECT };
  Kind kind = Kind::NONE;
  bool boolean = false;
  int64_t number = 0;
  std::string string;
  std::vector<Json> items;
  // An object's members: their names, and their values in the same order
  // (a pair would need Json complete, which it is not here).
  std::vector<std::string> names;
  std::vector<Json> values;

  bool given() const { return kind != Kind::NONE && kind != Kind::NUL; }

  const Json& operator[](std::string_view key) const {
    static const Json absent;
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == key) return values[i];
    }
    return absent;
  }
};

// Reads one JSON value that takes the whole text; nullopt on a syntax error
// or a number with a fraction or an exponent, which the table has none of.
class JsonReader {
 public:
  static std::optional<Json> read(std::string_view text) {
    JsonReader reader(text);
    Json value;
    if (!reader.value(value)) return std::nullopt;
    reader.skip_space();
    if (reader.at_ < text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                  text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  bool take(char c) {
    skip_space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool value(Json& out) {
    skip_space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return object(out);
    if (c == '[') return array(out);
    if (c == '"') {
      out.kind = Json::Kind::STRING;
      return string(out.string);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return number(out);
    if (word("null")) {
      out.kind = Json::Kind::NUL;
      return true;
    }
    if (word("true") || word("false")) {
      out.kind = Json::Kind::TRUTH;
      out.boolean = c == 't';
      return true;
    }
    return false;
  }

  bool object(Json& out) {
    out.kind = Json::Kind::OBJECT;
    ++at_;
    if (take('}')) return true;
    do {
      out.names.emplace_back();
      out.values.emplace_back();
      skip_space();
      if (!string(out.names.back()) || !take(':') ||
          !value(out.values.back())) {
        return false;
      }
    } while (take(','));
    return take('}');
  }

  bool array(Json& out) {
    out.kind = Json::Kind::ARRAY;
    ++at_;
    if (take(']')) return true;
    do {
      out.items.emplace_back();
      if (!value(out.items.back())) return false;
    } while (take(','));
    return take(']');
  }

  bool number(Json& out) {
    out.kind = Json::Kind::NUMBER;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    const size_t first = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      out.number = out.number * 10 + (text_[at_] - '0');
      ++at_;
    }
    if (negative) out.number = -out.number;
    return at_ > first &&
           (at_ >= text_.size() ||
            std::string_view(".eE").find(text_[at_]) == std::string_view::npos);
  }

  bool hex4(uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      if (at_ >= text_.size()) return false;
      const char c = text_[at_];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      out = out * 16 + static_cast<uint32_t>(digit);
    }
    return true;
  }

  static void append_utf8(uint32_t code, std::string& out) {
    const auto byte = [&out](uint32_t b) {
      out.push_back(static_cast<char>(static_cast<uint8_t>(b)));
    };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | code >> 6);
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | code >> 12);
      byte(0x80 | (code >> 6 & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | code >> 18);
      byte(0x80 | (code >> 12 & 0x3F));
      byte(0x80 | (code >> 6 & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
  }

  // A string's text as UTF-8, its escapes decoded (a \u pair of surrogates
  // as one character).
  bool string(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      const char c = text_[at_++];
      if (static_cast<uint8_t>(c) < 0x20) return false;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escape = text_[at_++];
      static constexpr std::string_view from = "\"\\/bfnrt";
      static constexpr std::string_view to = "\"\\/\b\f\n\r\t";
      if (from.find(escape) != std::string_view::npos) {
        out.push_back(to[from.find(escape)]);
        continue;
      }
      uint32_t code = 0;
      if (escape != 'u' || !hex4(code)) return false;
      if (code >= 0xD800 && code < 0xDC00) {
        uint32_t low = 0;
        if (!word("\\u") || !hex4(low) || low < 0xDC00 || low >= 0xE000) {
          return false;
        }
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      append_utf8(code, out);
    }
    return take('"');
  }

  std::string_view text_;
  size_t at_ = 0;
};

using Text = std::optional<std::string>;

// A part of a laid-out file as a row lists it: its keyword, offset, size,
// value and check (see wrap8x_part_check()).
struct PartRow {
  std::string name;
  int64_t offset = 0;
  int64_t size = 0;
  std::string value;
  int64_t check = -1;

  bool operator==(const PartRow&) const = default;
};

// A row of the table: the texts of wrap8x_convert() (absent for null), the
// input bytes, the status line every door gives, the display forms of the
// fields listed, the program's -of where the row gives one, and what the
// C API and the module say beyond the status line: the reason's keyword
// (empty where the row gives none), its words and the parts of the file
// where the row gives them, and the name's warning (empty where none).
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
  std::vector<std::pair<std::string, std::string>> fields;
  Text output_path;
  std::string reason;
  Text detail;
  std::string name_warning;
  std::optional<std::vector<PartRow>> parts;
};

// The table's rows as cases. `make_file` converts a case's texts and input in
// the direction to and gives the variable file (for an input described as a
// "file"). Adds to `errors` what it cannot read.
class ConformanceTable {
 public:
  using MakeFile = std::function<Bytes(const Case&)>;

  static std::vector<Case> cases(const Json& table, const MakeFile& make_file,
                                 std::vector<std::string>& errors) {
    ConformanceTable reader(table, make_file, errors);
    std::vector<Case> cases;
    for (const Json& row : table["rows"].items) {
      Case c = reader.texts_and_input(row);
      c.what = row["what"].string;
      c.status = row["status"].string;
      c.output_path = reader.text(row["of"]);
      c.reason = row["reason"].string;
      c.detail = reader.text(row["detail"]);
      c.name_warning = row["name_warning"].string;
      if (row["parts"].kind == Json::Kind::ARRAY) {
        c.parts.emplace();
        for (const Json& part : row["parts"].items) {
          if (part.items.size() != 5) {
            errors.push_back(c.what + ": a part of other than 5 items");
            continue;
          }
          c.parts->push_back({part.items[0].string, part.items[1].number,
                              part.items[2].number, part.items[3].string,
                              part.items[4].number});
        }
      }
      const Json& fields = row["fields"];
      for (size_t i = 0; i < fields.names.size(); ++i) {
        c.fields.emplace_back(fields.names[i], fields.values[i].string);
      }
      if (c.what.empty() || c.status.empty()) {
        errors.push_back("a row without what or status: " + c.what);
      }
      cases.push_back(std::move(c));
    }
    if (cases.empty()) errors.push_back("no rows");
    return cases;
  }

 private:
  ConformanceTable(const Json& table, const MakeFile& make_file,
                   std::vector<std::string>& errors)
      : table_(table), make_file_(make_file), errors_(errors) {}

  Text text(const Json& form) {
    if (!form.given()) return std::nullopt;
    if (form.kind == Json::Kind::STRING) return form.string;
    std::string text = form["prefix"].string;
    for (int64_t i = 0; i < form["times"].number; ++i) {
      text.append(form["repeat"].string);
    }
    return text;
  }

  size_t size(const Json& form) {
    if (form.kind == Json::Kind::NUMBER) {
      return static_cast<size_t>(form.number);
    }
    const std::string& text = form.string;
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
    if (form["counting"].kind != Json::Kind::NONE) {
      return counting_bytes(size(form["counting"]),
                            static_cast<uint8_t>(form["first"].number));
    }
    if (form["hex"].kind == Json::Kind::STRING) return hex(form["hex"].string);
    const Json& file = form["file"];
    if (file.kind == Json::Kind::NONE) {
      errors_.push_back("an input of no known kind");
      return {};
    }
    const Json& described =
        file.kind == Json::Kind::STRING ? table_["files"][file.string] : file;
    if (described.kind != Json::Kind::OBJECT) {
      errors_.push_back("no file named " + file.string);
      return {};
    }
    Bytes bytes = make_file_(texts_and_input(described));
    if (form["append"].kind == Json::Kind::STRING) {
      const Bytes more = hex(form["append"].string);
      bytes.insert(bytes.end(), more.begin(), more.end());
    }
    if (form["xor"].items.size() == 2) {
      const auto offset = static_cast<size_t>(form["xor"].items[0].number);
      if (offset < bytes.size()) {
        bytes[offset] ^= static_cast<uint8_t>(form["xor"].items[1].number);
      }
    }
    if (form["cut"].kind == Json::Kind::NUMBER) {
      bytes.resize(std::min(bytes.size(), size(form["cut"])));
    }
    return bytes;
  }

  Case texts_and_input(const Json& form) {
    Case c;
    c.name = text(form["name"]);
    c.type = text(form["type"]);
    c.mem = text(form["mem"]);
    c.version = text(form["version"]);
    c.comment = text(form["comment"]);
    c.mode = text(form["mode"]);
    c.input = input(form["input"]);
    return c;
  }

  const Json& table_;
  const MakeFile& make_file_;
  std::vector<std::string>& errors_;
};

#endif  // WRAP8X_C_API_CONFORMANCE_TABLE_H_
