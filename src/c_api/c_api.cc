#include "c_api/c_api.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "front_end/conversion.h"

struct Var8xResult {
  Outcome outcome = Outcome::FAILED;
  std::vector<uint8_t> output;
  std::string file_name;
  std::map<std::string, std::string, std::less<>> fields;
};

namespace {

// A fixed-size field of the header as text: up to its first zero byte.
template <size_t N>
std::string field_text(const std::array<uint8_t, N>& field) {
  const auto end = std::find(field.begin(), field.end(), uint8_t{0});
  return std::string(field.begin(), end);
}

// The fields of a decoded file, as var8x_field() names them.
std::map<std::string, std::string, std::less<>> decoded_fields(
    const VariableHeader& header, uint32_t payload_length) {
  std::string comment = field_text(header.comment);
  comment.erase(comment.find_last_not_of(' ') + 1);
  const char* type_word = keyword_for(TYPE_KEYWORDS, header.type_id);
  return {
      {"name", field_text(header.name)},
      {"type", std::to_string(header.type_id)},
      {"type_word", type_word != nullptr ? type_word : ""},
      {"version", std::to_string(header.version)},
      {"archived", std::to_string(header.archived)},
      {"header_size", std::to_string(header.header_size)},
      {"comment", comment},
      {"payload_length", std::to_string(payload_length)},
  };
}

// The index-th value that an option accepts and the number it stands for
// (see var8x_keyword_code()); a null word past the last, or for an option
// without keywords.
struct OptionValue {
  const char* word = nullptr;
  int code = -1;
};

template <size_t N, class Value>
OptionValue option_value(const std::array<Keyword<Value>, N>& keywords,
                         uint32_t index) {
  if (index >= N) return {};
  // A direction is no number that a file stores.
  if constexpr (std::is_same_v<Value, Direction>) {
    return {keywords[index].word};
  } else {
    return {keywords[index].word, keywords[index].value};
  }
}

OptionValue option_value(std::string_view option, uint32_t index) {
  if (option == "mem") return option_value(MEM_KEYWORDS, index);
  if (option == "type") return option_value(TYPE_KEYWORDS, index);
  if (option == "mode") return option_value(MODE_KEYWORDS, index);
  return {};
}

}  // namespace

extern "C" {

Var8xResult* var8x_convert(const char* name, const char* type, const char* mem,
                           const char* version, const char* comment,
                           const char* mode, const uint8_t* input,
                           uint32_t input_length) {
  std::vector<const char*> argv{"var8x"};
  if (name != nullptr) argv.push_back(name);
  const std::pair<const char*, const char*> options[] = {
      {"-type", type},       {"-mem", mem},   {"-version", version},
      {"-comment", comment}, {"-mode", mode},
  };
  for (const auto& [option, value] : options) {
    if (value == nullptr) continue;
    argv.push_back(option);
    argv.push_back(value);
  }

  auto* result = new Var8xResult;
  Conversion conversion;
  result->outcome = run_conversion(
      static_cast<int>(argv.size()), argv.data(), conversion,
      // As read_input: the bytes that fit, and a refusal when there are more.
      [input, input_length](Conversion& c) {
        if (input_length > 0) c.input.append_bytes(input, input_length);
        return c.input.is_good();
      },
      // As write_output: the output buffer's unread bytes, unless incomplete.
      [result](Conversion& c) {
        if (c.output.overflow()) return false;
        result->output.assign(
            c.output.unread_data(),
            c.output.unread_data() + c.output.unread_length());
        return true;
      });
  if (result->outcome != Outcome::BAD_PARAMETERS) {
    result->file_name = *conversion.options.output_path;
  }
  if (result->outcome == Outcome::SUCCEEDED &&
      conversion.options.direction == Direction::FROM) {
    result->fields = decoded_fields(
        conversion.header, static_cast<uint32_t>(result->output.size()));
  }
  return result;
}

void var8x_free(Var8xResult* result) { delete result; }

int var8x_outcome(const Var8xResult* result) {
  return static_cast<int>(result->outcome);
}

const char* var8x_status(const Var8xResult* result) {
  return outcome_message(result->outcome);
}

const uint8_t* var8x_output(const Var8xResult* result) {
  return result->output.data();
}

uint32_t var8x_output_length(const Var8xResult* result) {
  return static_cast<uint32_t>(result->output.size());
}

const char* var8x_file_name(const Var8xResult* result) {
  return result->file_name.c_str();
}

const char* var8x_field(const Var8xResult* result, const char* field) {
  const auto found = result->fields.find(std::string_view(field));
  return found != result->fields.end() ? found->second.c_str() : nullptr;
}

const char* var8x_keyword(const char* option, uint32_t index) {
  return option_value(option, index).word;
}

int var8x_keyword_code(const char* option, uint32_t index) {
  return option_value(option, index).code;
}

const char* var8x_default(const char* option) {
  static const ConversionOptions defaults;
  static const std::string version = std::to_string(defaults.version);
  static const std::string comment = defaults.comment.value_or("");
  const std::string_view which = option;
  if (which == "mem") return keyword_for(MEM_KEYWORDS, defaults.archived);
  if (which == "type") return keyword_for(TYPE_KEYWORDS, defaults.type_id);
  if (which == "mode") return keyword_for(MODE_KEYWORDS, defaults.direction);
  if (which == "version") return version.c_str();
  if (which == "comment") return comment.c_str();
  return nullptr;
}

uint32_t var8x_read_limit(void) { return BUFFER_CAPACITY + 1; }

int var8x_is_variable_file(const uint8_t* bytes, uint32_t length) {
  return length >= SIGNATURE_SIZE &&
         std::memcmp(bytes, FILE_SIGNATURE, SIGNATURE_SIZE) == 0;
}

}  // extern "C"
