/*
 * Offers the command-line conversion to C callers as functions on memory. wrap8x_convert turns its
 * option strings into the argument vector the command line would see, runs the conversion on the
 * input bytes, and turns the outcome, its explanation, the notice and a part-by-part layout of the
 * variable file into one JSON text. The output bytes and the JSON live in a heap Wrap8xResult that
 * the caller reads through wrap8x_json and wrap8x_output and releases with wrap8x_free.
 * wrap8x_describe returns a JSON description of the options, types, outcomes and limits, built
 * once for the whole process.
 */
#include "c_api.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion.h"
#include "explanation.h"
#include "file_kind.h"
#include "json_writer.h"

// The pointers that wrap8x_json and wrap8x_output return point into these members, so they stay
// valid until wrap8x_free deletes the result.
struct Wrap8xResult {
  std::vector<uint8_t> output;
  std::string json;
};

namespace {

// The options that wrap8x_convert() takes before the name, in its order.
constexpr OptionId CONVERT_OPTIONS[] = {OptionId::TYPE,    OptionId::MEM,
                                        OptionId::VERSION, OptionId::COMMENT,
                                        OptionId::MODE,    OptionId::IF};
// The span extent is fixed to this count, so wrap8x_convert must pass exactly one value per
// option, with input_name last, matching IF.
constexpr size_t CONVERT_VALUES = std::size(CONVERT_OPTIONS);

// The argument vector that wrap8x_convert() documents: the program's name,
// each option given, with `values` in the order of CONVERT_OPTIONS, then the
// name.
std::vector<const char*> argument_vector(
    const char* name, std::span<const char* const, CONVERT_VALUES> values) {
  // Each option as it is typed: "-type", say.
  static const auto typed = [] {
    // Built once and kept static, so the c_str() pointers pushed into argv below stay valid after
    // argument_vector returns.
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
  for (size_t i = 0; i < values.size(); ++i) {
    // A null value leaves its option out entirely, so the pass applies its own default. With a
    // name and two values given, argv has 1 + 2×2 + 1 = 6 entries.
    if (values[i] == nullptr) continue;
    argv.push_back(typed[i].c_str());
    argv.push_back(values[i]);
  }
  // Without a name the vector ends after the options, and run passes 0 as the name's index.
  if (name != nullptr) argv.push_back(name);
  return argv;
}

// Runs the command line's pass on these arguments with the input and the
// output on memory.
Outcome run_on_memory(const std::vector<const char*>& argv,
                      std::span<const uint8_t> input, Conversion& conversion,
                      std::vector<uint8_t>& output) {
  return run_conversion(
      static_cast<int>(argv.size()), argv.data(), conversion,
      // As read_input: the bytes that fit, and a refusal when there are more.
      [input](Conversion& c) {
        // An empty span may carry a null pointer, so nothing is appended then, and is_good() alone
        // decides whether reading succeeded.
        if (!input.empty()) {
          c.input.append_bytes(input.data(),
                               static_cast<uint32_t>(input.size()));
        }
        return c.input.is_good();
      },
      // As write_output: the output buffer's unread bytes, unless incomplete.
      [&output](Conversion& c) {
        // An output that overflowed its buffer is incomplete, so the callback reports failure and
        // leaves `output` as it was.
        if (c.output.overflow()) return false;
        output.assign(c.output.unread_data(),
                      c.output.unread_data() + c.output.unread_length());
        return true;
      });
}

// The variable file that a result lays out, and its fields where it was
// decoded: the file read in the direction from, the file made in the
// direction to, decoded again.
struct LaidOutFile {
  std::vector<LaidOutPart> parts;
  std::optional<VariableHeader> header;
  uint32_t payload_length = 0;
};

LaidOutFile lay_out_file(const Conversion& conversion,
                         const DecodeReport& report, Outcome outcome,
                         const std::vector<uint8_t>& output) {
  LaidOutFile read;
  // Reading a file, the decoder ran only for SUCCEEDED or FAILED; the parts are laid out over the
  // input even on failure, but the header and payload length exist only on success, when the
  // output is the payload itself.
  if (conversion.options.direction == Direction::FROM) {
    if (outcome != Outcome::SUCCEEDED && outcome != Outcome::FAILED) {
      return read;
    }
    read.parts = lay_out(
        std::span(conversion.input.data(), conversion.input.length()), report);
    if (outcome == Outcome::SUCCEEDED) {
      read.header = conversion.header;
      read.payload_length = static_cast<uint32_t>(output.size());
    }
    return read;
  }
  // In the direction to, the file just made is decoded again to find its header and parts; if that
  // decode fails, the layout stays empty and the JSON gets null fields.
  if (outcome != Outcome::SUCCEEDED) return read;
  ByteBuffer file(BUFFER_CAPACITY);
  file.append_bytes(output.data(), static_cast<uint32_t>(output.size()));
  ByteBuffer payload(BUFFER_CAPACITY);
  VariableHeader header;
  DecodeReport again;
  if (!decode_variable_file(header, file, payload, again)) return read;
  read.parts = lay_out(output, again);
  read.header = header;
  read.payload_length = payload.length();
  return read;
}

// The same limits object goes both into the description and into each result.
void write_limits(JsonWriter& json) {
  json.begin_object()
      .member("buffer_capacity", BUFFER_CAPACITY)
      .key("read_limit")
      // read_input() reads one byte past the buffer's room to tell that
      // the input does not fit.
      .number(int64_t{BUFFER_CAPACITY} + 1)
      .member("max_payload", MAX_PAYLOAD)
      .member("name_size", NAME_SIZE)
      .member("comment_size", COMMENT_SIZE)
      .end_object();
}

// A field of bytes, as {"display": ..., "hex": ...}.
void write_bytes(JsonWriter& json, const std::string& bytes) {
  // Each byte becomes two lowercase hex digits, high nibble first: 0x1A gives "1a". The cast to
  // uint8_t keeps bytes above 0x7F from shifting as negative chars.
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0x0F]);
  }
  json.begin_object()
      .member("display", display_form(bytes))
      .member("hex", hex)
      .end_object();
}

void write_fields(JsonWriter& json, const VariableHeader& header,
                  uint32_t payload_length) {
  // A type id without a keyword gives null, which is written as an empty string.
  const char* type_word = keyword_for(TYPE_KEYWORDS, header.type_id);
  json.begin_object().key("name");
  write_bytes(json, name_text(header.name));
  json.key("comment");
  write_bytes(json, comment_text(header.comment));
  json.member("type", header.type_id)
      .member("type_word", type_word != nullptr ? type_word : "")
      .member("version", header.version)
      .member("archived", header.archived)
      .member("header_size", header.header_size)
      .member("payload_length", payload_length)
      .end_object();
}

void write_parts(JsonWriter& json, const std::vector<LaidOutPart>& parts) {
  json.begin_array();
  for (const LaidOutPart& part : parts) {
    json.begin_object()
        .member("name", part.name)
        .member("label", part.label)
        .member("offset", part.offset)
        .member("size", part.size)
        .member("present", part.present)
        .member("value", part.value)
        .member("check", part.check)
        .end_object();
  }
  json.end_array();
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
  // Reached only by a value outside the four enumerators, which is then described as text.
  return "text";
}

std::string describe_core() {
  JsonWriter json;
  json.begin_object().member("version", WRAP8X_VERSION);
  json.key("options").begin_array();
  for (const Option& option : OPTIONS) {
    json.begin_object()
        .member("word", option.word)
        .member("value", option_value_word(option.value));
    // The keywords and their set values go out as two arrays in the same order, and only for
    // options that take keywords.
    if (!option.keywords.empty()) {
      json.key("keywords").begin_array();
      for (const Keyword& keyword : option.keywords) json.string(keyword.word);
      json.end_array().key("sets").begin_array();
      for (const Keyword& keyword : option.keywords) {
        json.number(keyword.value);
      }
      json.end_array();
    }
    // An option gets a "default" member only when default_value yields one.
    if (const std::optional<std::string> given = default_value(option)) {
      json.member("default", *given);
    }
    json.end_object();
  }
  json.end_array().key("types").begin_array();
  for (const Keyword& type : TYPE_KEYWORDS) {
    json.begin_object()
        .member("word", type.word)
        .member("id", type.value)
        .member("name", type_name(type.value))
        .member("extension", extension_for_type(type.value))
        .end_object();
  }
  json.end_array()
      .member("other_type_extension", OTHER_TYPE_EXTENSION)
      .member("raw_extension", RAW_EXTENSION)
      .member("stdio_name", STDIO_NAME)
      .member("signature", FILE_SIGNATURE)
      .key("outcomes")
      .begin_array();
  for (const OutcomeWords& outcome : OUTCOMES) {
    json.begin_object()
        .member("number", static_cast<int>(outcome.outcome))
        .member("word", outcome.word)
        .member("status", outcome.message)
        .end_object();
  }
  json.end_array().key("limits");
  write_limits(json);
  return json.end_object().take();
}

void write_notice(JsonWriter& json, const Notice& notice) {
  // A notice without a kind stands for no notice and becomes JSON null.
  if (notice.kind == nullptr) {
    json.null();
    return;
  }
  json.begin_object()
      .member("kind", notice.kind)
      .member("title", notice.title)
      .member("text", notice.text)
      .member("next", notice.next)
      .key("hold")
      .boolean(notice.hold)
      .key("marked")
      .begin_array();
  for (const Notice::Mark& mark : notice.marked) {
    json.begin_object().member("part", part_name(mark.part)).key("fits");
    // fits is an optional: true or false when it holds a value, null when it is empty.
    if (mark.fits) {
      json.boolean(*mark.fits);
    } else {
      json.null();
    }
    json.end_object();
  }
  json.end_array().end_object();
}

// What a conversion came to, beside its output: all that its JSON says.
struct Converted {
  Outcome outcome = Outcome::FAILED;
  Notice notice;
  Explanation explanation;
  Direction direction = Direction::TO;
  std::string file_name;
  LaidOutFile file;
  std::string name_warning;
};

// Runs the conversion; the options and buffers are gone when it returns, so
// that the JSON is written in the memory they took. `values` end with the
// input's name.
Converted run(const char* name,
              std::span<const char* const, CONVERT_VALUES> values,
              std::span<const uint8_t> input, std::vector<uint8_t>& output) {
  // argv holds pointers into `values` and into the static option words, and both outlive
  // run_on_memory and explain.
  const std::vector<const char*> argv = argument_vector(name, values);
  Conversion conversion;
  DecodeReport report;
  conversion.report = &report;
  Converted converted;
  converted.outcome = run_on_memory(argv, input, conversion, output);
  // The name's index is argv's last position when a name was given: 5 for a six-entry argv.
  // Otherwise it is 0.
  converted.explanation =
      explain(converted.outcome, argv,
              name != nullptr ? static_cast<int>(argv.size()) - 1 : 0,
              conversion, report);
  converted.direction = conversion.options.direction;
  // The output path is read only when the outcome is not BAD_PARAMETERS, and it is moved out
  // because the conversion ends with this function.
  if (converted.outcome != Outcome::BAD_PARAMETERS) {
    converted.file_name = std::move(*conversion.options.output_path);
  }
  converted.file = lay_out_file(conversion, report, converted.outcome, output);
  // The decoder ran where a file was read and came to an outcome.
  const bool read = converted.direction == Direction::FROM &&
                    (converted.outcome == Outcome::SUCCEEDED ||
                     converted.outcome == Outcome::FAILED);
  // The last value is the input name given for IF; without one the notice gets an empty string.
  const char* input_name = values.back();
  converted.notice =
      notice_for(input_name != nullptr ? input_name : "", input, read,
                 read && converted.outcome == Outcome::SUCCEEDED,
                 conversion.header, report);
  // The name warning needs the header decoded from the file just made, so it exists only in the
  // direction to.
  if (converted.direction == Direction::TO && converted.file.header) {
    converted.name_warning =
        name_warning(name, name_text(converted.file.header->name),
                     conversion.options.type_id);
  }
  return converted;
}

std::string result_json(const Converted& converted, size_t output_length) {
  const OutcomeWords& words = outcome_words(converted.outcome);
  JsonWriter json;
  json.begin_object()
      .member("outcome", static_cast<int>(converted.outcome))
      .member("outcome_word", words.word)
      .member("status", words.message)
      .key("notice");
  write_notice(json, converted.notice);
  json.member("reason", converted.explanation.reason)
      .member("detail", converted.explanation.detail)
      .member(
          "direction",
          keyword_for(MODE_KEYWORDS, static_cast<uint8_t>(converted.direction)))
      .member("file_name", converted.file_name)
      .member("output_length", static_cast<int64_t>(output_length))
      .key("fields");
  // Without a decoded header, "fields" is null while "parts" may still list what was laid out.
  if (converted.file.header) {
    write_fields(json, *converted.file.header, converted.file.payload_length);
  } else {
    json.null();
  }
  json.member("name_warning", converted.name_warning).key("parts");
  write_parts(json, converted.file.parts);
  json.key("limits");
  write_limits(json);
  return json.end_object().take();
}

}  // namespace

extern "C" {

Wrap8xResult* wrap8x_convert(const char* name, const char* type,
                             const char* mem, const char* version,
                             const char* comment, const char* mode,
                             const char* input_name, const uint8_t* input,
                             uint32_t input_length) {
  const char* const values[] = {type, mem, version, comment, mode, input_name};
  // The unique_ptr frees the result if run or the JSON throws; release() then hands ownership to
  // the caller, who must pass it to wrap8x_free.
  auto result = std::make_unique<Wrap8xResult>();
  // run writes the output bytes straight into the result, so result_json takes their length from
  // there.
  const Converted converted =
      run(name, values, std::span<const uint8_t>(input, input_length),
          result->output);
  result->json = result_json(converted, result->output.size());
  return result.release();
}

// `result` must be a live pointer from wrap8x_convert; the text ends with a NUL.
const char* wrap8x_json(const Wrap8xResult* result) {
  return result->json.c_str();
}

// With empty output the pointer may be null, so callers go by wrap8x_output_length.
const uint8_t* wrap8x_output(const Wrap8xResult* result) {
  return result->output.data();
}

uint32_t wrap8x_output_length(const Wrap8xResult* result) {
  return static_cast<uint32_t>(result->output.size());
}

// Deleting a null pointer does nothing, so wrap8x_free(NULL) is harmless.
void wrap8x_free(Wrap8xResult* result) { delete result; }

const char* wrap8x_describe(void) {
  // A function-local static is initialised once, even with concurrent callers, and lives until the
  // process ends, so callers must never free the returned text.
  static const std::string text = describe_core();
  return text.c_str();
}

}  // extern "C"
