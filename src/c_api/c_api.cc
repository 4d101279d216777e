#include "c_api.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "explanation.h"
#include "json_writer.h"

namespace {

// The fields of a decoded file, in the order wrap8x_field_name() gives them.
constexpr std::array<const char*, 8> FIELD_NAMES{
    "name",     "type",        "type_word", "version",
    "archived", "header_size", "comment",   "payload_length"};

// A field's bytes and their display form, made once when the file is decoded.
struct Field {
  std::string bytes;
  std::string display;
};

}  // namespace

struct Wrap8xResult {
  Outcome outcome = Outcome::FAILED;
  std::vector<uint8_t> output;
  std::string file_name;
  // Empty unless a file was decoded or made; else one for each of
  // FIELD_NAMES.
  std::vector<Field> fields;
  Explanation explanation;
  std::string name_warning;
  // The variable file that `parts` lay out: the input read, or the file
  // made.
  std::vector<uint8_t> laid_out;
  std::vector<LaidOutPart> parts;
};

namespace {

// The fields of a decoded file, in the order of FIELD_NAMES.
std::vector<Field> decoded_fields(const VariableHeader& header,
                                  uint32_t payload_length) {
  const char* type_word = keyword_for(TYPE_KEYWORDS, header.type_id);
  const std::string values[] = {
      name_text(header.name),
      std::to_string(header.type_id),
      type_word != nullptr ? type_word : "",
      std::to_string(header.version),
      std::to_string(header.archived),
      std::to_string(header.header_size),
      comment_text(header.comment),
      std::to_string(payload_length),
  };
  static_assert(std::size(values) == FIELD_NAMES.size());
  std::vector<Field> fields;
  for (const std::string& value : values) {
    fields.push_back({value, display_form(value)});
  }
  return fields;
}

// The field of that name in a result, or null.
const Field* find_field(const Wrap8xResult* result, const char* name) {
  if (result->fields.empty()) return nullptr;
  const std::string_view wanted = name;
  for (size_t i = 0; i < FIELD_NAMES.size(); ++i) {
    if (wanted == FIELD_NAMES[i]) return &result->fields[i];
  }
  return nullptr;
}

// The options that wrap8x_convert() takes after the name, in its order.
constexpr OptionId CONVERT_OPTIONS[] = {OptionId::TYPE, OptionId::MEM,
                                        OptionId::VERSION, OptionId::COMMENT,
                                        OptionId::MODE};

// The argument vector that wrap8x_convert() documents: the program's name,
// the name, then each option given, with `values` in the order of
// CONVERT_OPTIONS.
std::vector<const char*> argument_vector(
    const char* name, std::span<const char* const, 5> values) {
  // Each option as it is typed: "-type", say.
  static const auto typed = [] {
    std::array<std::string, std::size(CONVERT_OPTIONS)> words;
    for (size_t i = 0; i < words.size(); ++i) {
      for (const Option& option : OPTIONS) {
        if (option.id == CONVERT_OPTIONS[i]) {
          words[i] = std::string("-") + option.word;
        }
      }
    }
    return words;
  }();
  std::vector<const char*> argv{"wrap8x"};
  if (name != nullptr) argv.push_back(name);
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == nullptr) continue;
    argv.push_back(typed[i].c_str());
    argv.push_back(values[i]);
  }
  return argv;
}

// Runs the command line's pass on these arguments with the input and the
// output on memory, and keeps in `result` the outcome, the output and its
// file name.
void run_on_memory(const std::vector<const char*>& argv,
                   std::span<const uint8_t> input, Conversion& conversion,
                   Wrap8xResult& result) {
  result.outcome = run_conversion(
      static_cast<int>(argv.size()), argv.data(), conversion,
      // As read_input: the bytes that fit, and a refusal when there are more.
      [input](Conversion& c) {
        if (!input.empty()) {
          c.input.append_bytes(input.data(),
                               static_cast<uint32_t>(input.size()));
        }
        return c.input.is_good();
      },
      // As write_output: the output buffer's unread bytes, unless incomplete.
      [&result](Conversion& c) {
        if (c.output.overflow()) return false;
        result.output.assign(c.output.unread_data(),
                             c.output.unread_data() + c.output.unread_length());
        return true;
      });
  if (result.outcome != Outcome::BAD_PARAMETERS) {
    result.file_name = *conversion.options.output_path;
  }
}

// The fields and parts of the file that `result` holds: the one read, or
// the one made, decoded again.
void describe_file(const Conversion& conversion, const DecodeReport& report,
                   Wrap8xResult& result) {
  const bool from = conversion.options.direction == Direction::FROM;
  if (from) {
    result.laid_out.assign(conversion.input.data(),
                           conversion.input.data() + conversion.input.length());
    result.parts = lay_out(result.laid_out, report);
    if (result.outcome == Outcome::SUCCEEDED) {
      result.fields = decoded_fields(
          conversion.header, static_cast<uint32_t>(result.output.size()));
    }
    return;
  }
  if (result.outcome != Outcome::SUCCEEDED) return;
  ByteBuffer file(BUFFER_CAPACITY);
  file.append_bytes(result.output.data(),
                    static_cast<uint32_t>(result.output.size()));
  ByteBuffer payload(BUFFER_CAPACITY);
  VariableHeader header;
  DecodeReport again;
  if (!decode_variable_file(header, file, payload, again)) return;
  result.laid_out = result.output;
  result.parts = lay_out(result.laid_out, again);
  result.fields = decoded_fields(header, payload.length());
}

const LaidOutPart* part_at(const Wrap8xResult* result, uint32_t index) {
  return index < result->parts.size() ? &result->parts[index] : nullptr;
}

// The index-th value that an option accepts and the number it stands for
// (see wrap8x_keyword_code()); a null word past the last, or for an option
// without keywords.
struct KeywordAt {
  const char* word = nullptr;
  int code = -1;
};

KeywordAt keyword_at(const char* word, uint32_t index) {
  const Option* option = find_option(word);
  if (option == nullptr || index >= option->keywords.size()) return {};
  const Keyword& keyword = option->keywords[index];
  // A direction is no number that a file stores.
  if (option->id == OptionId::MODE) return {keyword.word};
  return {keyword.word, keyword.value};
}

void write_limits(JsonWriter& json) {
  json.begin_object()
      .key("buffer_capacity")
      .number(BUFFER_CAPACITY)
      .key("read_limit")
      .number(int64_t{BUFFER_CAPACITY} + 1)
      .key("max_payload")
      .number(MAX_PAYLOAD)
      .key("name_size")
      .number(NAME_SIZE)
      .key("comment_size")
      .number(COMMENT_SIZE)
      .end_object();
}

const char* option_value_word(OptionValue value) {
  switch (value) {
    case OptionValue::PATH:
      return "path";
    case OptionValue::NUMBER:
      return "number";
    case OptionValue::TEXT:
      return "text";
    case OptionValue::KEYWORD:
      return "keyword";
  }
  return "text";
}

std::string describe_core() {
  JsonWriter json;
  json.begin_object().key("version").string(WRAP8X_VERSION);
  json.key("options").begin_array();
  for (const Option& option : OPTIONS) {
    json.begin_object()
        .key("word")
        .string(option.word)
        .key("value")
        .string(option_value_word(option.value));
    if (!option.keywords.empty()) {
      json.key("keywords").begin_array();
      for (const Keyword& keyword : option.keywords) json.string(keyword.word);
      json.end_array();
    }
    if (const std::optional<std::string> given = default_value(option)) {
      json.key("default").string(*given);
    }
    json.end_object();
  }
  json.end_array().key("types").begin_array();
  for (const Keyword& type : TYPE_KEYWORDS) {
    json.begin_object()
        .key("word")
        .string(type.word)
        .key("id")
        .number(type.value)
        .key("extension")
        .string(extension_for_type(type.value))
        .end_object();
  }
  json.end_array()
      .key("other_type_extension")
      .string(OTHER_TYPE_EXTENSION)
      .key("raw_extension")
      .string(RAW_EXTENSION)
      .key("stdio_name")
      .string(STDIO_NAME)
      .key("signature")
      .string(FILE_SIGNATURE)
      .key("outcomes")
      .begin_array();
  for (const OutcomeWords& outcome : OUTCOMES) {
    json.begin_object()
        .key("number")
        .number(static_cast<int>(outcome.outcome))
        .key("word")
        .string(outcome.word)
        .key("status")
        .string(outcome.message)
        .end_object();
  }
  json.end_array().key("limits");
  write_limits(json);
  return json.end_object().take();
}

}  // namespace

extern "C" {

Wrap8xResult* wrap8x_convert(const char* name, const char* type,
                             const char* mem, const char* version,
                             const char* comment, const char* mode,
                             const uint8_t* input, uint32_t input_length) {
  const char* const values[] = {type, mem, version, comment, mode};
  const std::vector<const char*> argv = argument_vector(name, values);
  auto result = std::make_unique<Wrap8xResult>();
  Conversion conversion;
  DecodeReport report;
  conversion.report = &report;
  run_on_memory(argv, std::span<const uint8_t>(input, input_length), conversion,
                *result);
  result->explanation = explain(result->outcome, argv, name != nullptr ? 1 : 0,
                                conversion, report);
  if (result->outcome == Outcome::SUCCEEDED ||
      result->outcome == Outcome::FAILED) {
    describe_file(conversion, report, *result);
  }
  if (result->outcome == Outcome::SUCCEEDED &&
      conversion.options.direction == Direction::TO &&
      !result->fields.empty()) {
    result->name_warning = name_warning(name, result->fields[0].bytes);
  }
  return result.release();
}

void wrap8x_free(Wrap8xResult* result) { delete result; }

int wrap8x_outcome(const Wrap8xResult* result) {
  return static_cast<int>(result->outcome);
}

const char* wrap8x_status(const Wrap8xResult* result) {
  return outcome_message(result->outcome);
}

const char* wrap8x_status_line(int outcome) {
  constexpr Outcome outcomes[] = {Outcome::SUCCEEDED, Outcome::BAD_PARAMETERS,
                                  Outcome::CANT_READ, Outcome::FAILED,
                                  Outcome::CANT_WRITE};
  for (const Outcome known : outcomes) {
    if (static_cast<int>(known) == outcome) return outcome_message(known);
  }
  return nullptr;
}

const uint8_t* wrap8x_output(const Wrap8xResult* result) {
  return result->output.data();
}

uint32_t wrap8x_output_length(const Wrap8xResult* result) {
  return static_cast<uint32_t>(result->output.size());
}

const char* wrap8x_file_name(const Wrap8xResult* result) {
  return result->file_name.c_str();
}

const char* wrap8x_field_name(uint32_t index) {
  return index < FIELD_NAMES.size() ? FIELD_NAMES[index] : nullptr;
}

const uint8_t* wrap8x_field_bytes(const Wrap8xResult* result,
                                  const char* field) {
  const Field* found = find_field(result, field);
  return found != nullptr
             ? reinterpret_cast<const uint8_t*>(found->bytes.data())
             : nullptr;
}

uint32_t wrap8x_field_length(const Wrap8xResult* result, const char* field) {
  const Field* found = find_field(result, field);
  return found != nullptr ? static_cast<uint32_t>(found->bytes.size()) : 0;
}

const char* wrap8x_field(const Wrap8xResult* result, const char* field) {
  const Field* found = find_field(result, field);
  return found != nullptr ? found->display.c_str() : nullptr;
}

const char* wrap8x_keyword(const char* option, uint32_t index) {
  return keyword_at(option, index).word;
}

int wrap8x_keyword_code(const char* option, uint32_t index) {
  return keyword_at(option, index).code;
}

const char* wrap8x_default(const char* option) {
  static const auto defaults = [] {
    std::array<std::optional<std::string>, OPTIONS.size()> texts;
    for (size_t i = 0; i < OPTIONS.size(); ++i) {
      texts[i] = default_value(OPTIONS[i]);
    }
    return texts;
  }();
  const Option* found = find_option(option);
  if (found == nullptr) return nullptr;
  const auto& text = defaults[static_cast<size_t>(found - OPTIONS.data())];
  return text ? text->c_str() : nullptr;
}

const char* wrap8x_describe(void) {
  static const std::string text = describe_core();
  return text.c_str();
}

int wrap8x_version_byte(const char* text) { return version_byte(text); }

uint32_t wrap8x_read_limit(void) { return BUFFER_CAPACITY + 1; }

uint32_t wrap8x_buffer_capacity(void) { return BUFFER_CAPACITY; }

uint32_t wrap8x_max_payload(void) { return MAX_PAYLOAD; }

uint32_t wrap8x_name_size(void) { return NAME_SIZE; }

uint32_t wrap8x_comment_size(void) { return COMMENT_SIZE; }

int wrap8x_is_variable_file(const uint8_t* bytes, uint32_t length) {
  return length >= SIGNATURE_SIZE &&
         std::memcmp(bytes, FILE_SIGNATURE, SIGNATURE_SIZE) == 0;
}

const char* wrap8x_reason(const Wrap8xResult* result) {
  return result->explanation.reason.c_str();
}

const char* wrap8x_detail(const Wrap8xResult* result) {
  return result->explanation.detail.c_str();
}

const char* wrap8x_name_warning(const Wrap8xResult* result) {
  return result->name_warning.c_str();
}

uint32_t wrap8x_part_count(const Wrap8xResult* result) {
  return static_cast<uint32_t>(result->parts.size());
}

const char* wrap8x_part_name(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  return part != nullptr ? part->name : nullptr;
}

const char* wrap8x_part_label(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  return part != nullptr ? part->label : nullptr;
}

uint32_t wrap8x_part_offset(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  return part != nullptr ? part->offset : 0;
}

uint32_t wrap8x_part_size(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  return part != nullptr ? part->size : 0;
}

uint32_t wrap8x_part_present(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  return part != nullptr ? part->present : 0;
}

const uint8_t* wrap8x_part_bytes(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  // A part past the end of a file cut short has no bytes there.
  return part != nullptr
             ? result->laid_out.data() +
                   std::min<size_t>(part->offset, result->laid_out.size())
             : nullptr;
}

const char* wrap8x_part_value(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  return part != nullptr ? part->value.c_str() : nullptr;
}

int wrap8x_part_check(const Wrap8xResult* result, uint32_t index) {
  const LaidOutPart* part = part_at(result, index);
  return part != nullptr ? part->check : -1;
}

}  // extern "C"
