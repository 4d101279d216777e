#include "explanation.h"

#include <algorithm>
#include <cstring>

namespace {

std::string with_commas(int64_t value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text = value < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string bytes_word(int64_t count) {
  return with_commas(count) + (count == 1 ? " byte" : " bytes");
}

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

std::string hex_byte(uint8_t byte) {
  return {HEX_DIGITS[byte >> 4], HEX_DIGITS[byte & 0x0F]};
}

// Bytes as two hexadecimal digits each, a space between them.
std::string hex_bytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t byte : bytes) {
    if (!text.empty()) text.push_back(' ');
    text += hex_byte(byte);
  }
  return text;
}

std::string hex_word(int64_t word) {
  const auto value = static_cast<uint32_t>(word);
  return "0x" + hex_byte(static_cast<uint8_t>(value >> 8)) +
         hex_byte(static_cast<uint8_t>(value & 0xFF));
}

std::string quoted(std::string_view bytes) {
  std::string text(1, '"');
  text.append(display_form(bytes)).push_back('"');
  return text;
}

uint32_t word_at(std::span<const uint8_t> file, uint32_t offset) {
  return file[offset] | static_cast<uint32_t>(file[offset + 1]) << 8;
}

struct PartWords {
  FilePart part;
  const char* name;
  const char* label;
};

constexpr PartWords PART_WORDS[] = {
    {FilePart::SIGNATURE, "signature", "Signature"},
    {FilePart::MARKER, "marker", "Marker"},
    {FilePart::COMMENT, "comment", "Comment"},
    {FilePart::DATA_LENGTH, "data_length", "Data-section length"},
    {FilePart::ENTRY_HEADER, "entry_header_size", "Entry header size"},
    {FilePart::VARIABLE_DATA_LENGTH, "variable_data_length",
     "Variable data length"},
    {FilePart::TYPE, "type", "Type"},
    {FilePart::NAME, "name", "Name"},
    {FilePart::VERSION, "version", "Version"},
    {FilePart::FLAG, "flag", "Flag"},
    {FilePart::VARIABLE_DATA_LENGTH_AGAIN, "variable_data_length_again",
     "Variable data length, again"},
    {FilePart::PAYLOAD_LENGTH, "payload_length", "Payload length"},
    {FilePart::PAYLOAD, "payload", "Payload"},
    {FilePart::CHECKSUM, "checksum", "Checksum"},
};

const PartWords& words_of(FilePart part) {
  for (const PartWords& words : PART_WORDS) {
    if (words.part == part) return words;
  }
  return PART_WORDS[0];
}

// "the payload", say, for a sentence.
std::string in_sentence(FilePart part) {
  std::string label = words_of(part).label;
  label[0] = static_cast<char>(label[0] - 'A' + 'a');
  return "the " + label;
}

// The check that the decoder makes on a part, if any.
DecodeCheck check_on(FilePart part) {
  switch (part) {
    case FilePart::SIGNATURE:
      return DecodeCheck::SIGNATURE;
    case FilePart::MARKER:
      return DecodeCheck::MARKER;
    case FilePart::ENTRY_HEADER:
      return DecodeCheck::ENTRY_HEADER;
    case FilePart::VARIABLE_DATA_LENGTH:
      return DecodeCheck::VARIABLE_DATA_LENGTH;
    case FilePart::VARIABLE_DATA_LENGTH_AGAIN:
      return DecodeCheck::REPEATED_LENGTH;
    case FilePart::PAYLOAD_LENGTH:
      return DecodeCheck::PAYLOAD_LENGTH;
    case FilePart::CHECKSUM:
      return DecodeCheck::CHECKSUM;
    default:
      return DecodeCheck::NONE;
  }
}

// The part of the report of that kind that the file holds whole, or null.
const DecodeReport::Part* whole_part(const DecodeReport& report,
                                     FilePart part) {
  for (const DecodeReport::Part& found : report.parts) {
    if (found.part == part && found.present == found.size) return &found;
  }
  return nullptr;
}

std::span<const uint8_t> bytes_of(std::span<const uint8_t> file,
                                  const DecodeReport::Part& part) {
  return file.subspan(part.offset, part.present);
}

std::string type_text(uint8_t type_id) {
  const char* word = keyword_for(TYPE_KEYWORDS, type_id);
  return std::to_string(type_id) +
         (word != nullptr ? std::string(" (") + word + ")" : "");
}

// What a part the file holds whole stands for.
std::string value_of(std::span<const uint8_t> file,
                     const DecodeReport::Part& part,
                     const DecodeReport& report) {
  const std::span<const uint8_t> bytes = bytes_of(file, part);
  switch (part.part) {
    case FilePart::SIGNATURE:
      return quoted(std::string(bytes.begin(), bytes.end()));
    case FilePart::MARKER:
      return hex_bytes(bytes);
    case FilePart::COMMENT:
      return quoted(comment_text(bytes.first<COMMENT_SIZE>()));
    case FilePart::NAME: {
      std::string name = name_text(bytes.first<NAME_SIZE>());
      std::replace(name.begin(), name.end(), '[', '_');
      return quoted(name);
    }
    case FilePart::TYPE:
      return type_text(bytes[0]);
    case FilePart::VERSION:
      return std::to_string(bytes[0]);
    case FilePart::FLAG:
      return "0x" + hex_byte(bytes[0]) +
             ((bytes[0] & 0x80) != 0 ? ": archived" : ": in RAM");
    case FilePart::PAYLOAD:
      return bytes_word(part.size);
    case FilePart::CHECKSUM:
      if (report.failed == DecodeCheck::CHECKSUM) {
        return hex_word(report.found) + "; the data section sums to " +
               hex_word(report.expected);
      }
      return hex_word(word_at(file, part.offset));
    default:
      return with_commas(word_at(file, part.offset));
  }
}

// The data-section length D that the decoder read.
uint32_t data_length(std::span<const uint8_t> file,
                     const DecodeReport& report) {
  const DecodeReport::Part* d = whole_part(report, FilePart::DATA_LENGTH);
  return d != nullptr ? word_at(file, d->offset) : 0;
}

// The data-section length's words, for a length that it leaves no room for.
std::string too_short(std::span<const uint8_t> file,
                      const DecodeReport& report) {
  return "The data-section length is " +
         with_commas(data_length(file, report)) + ", less than the " +
         with_commas(DATA_SECTION_OVERHEAD) +
         " bytes that even an empty payload takes.";
}

std::string cut_short(const DecodeReport& report) {
  if (report.found == 0) {
    return "The file is empty, where a variable file is at least " +
           bytes_word(FILE_OVERHEAD) + ".";
  }
  const auto cut = std::find_if(
      report.parts.begin(), report.parts.end(),
      [](const DecodeReport::Part& part) { return part.present < part.size; });
  std::string words =
      "The file is cut short: it is " + bytes_word(report.found) + " long";
  if (report.expected != 0) {
    words += ", where its data-section length calls for " +
             with_commas(report.expected);
  }
  if (cut != report.parts.end())
    words += std::string(cut->present == 0 ? ", and ends before "
                                           : ", and ends in ") +
             in_sentence(cut->part);
  words += ".";
  if (report.expected == 0) {
    words += " A variable file is at least " + bytes_word(FILE_OVERHEAD) + ".";
  }
  return words;
}

// Why the decoder refused the file, from its report.
Explanation decode_failure(std::span<const uint8_t> file,
                           const DecodeReport& report) {
  const DecodeReport::Part* last =
      report.parts.empty() ? nullptr : &report.parts.back();
  switch (report.failed) {
    case DecodeCheck::SIGNATURE: {
      const std::span<const uint8_t> start =
          file.first(std::min<size_t>(file.size(), SIGNATURE_SIZE));
      return {"signature", "This is not a variable file: it begins with " +
                               quoted(std::string(start.begin(), start.end())) +
                               ", where a variable file begins with " +
                               quoted(FILE_SIGNATURE) + "."};
    }
    case DecodeCheck::MARKER: {
      const std::span<const uint8_t> marker =
          last != nullptr ? bytes_of(file, *last)
                                .first(std::min<uint32_t>(last->present, 2))
                          : std::span<const uint8_t>();
      return {"marker", "The signature is followed by " + hex_bytes(marker) +
                            ", where a variable file has 1A 0A."};
    }
    case DecodeCheck::ENTRY_HEADER:
      return {"lengths", "The entry header size is " +
                             with_commas(report.found) +
                             ", where a variable file has " +
                             std::to_string(ENTRY_HEADER_SIZE) + " (or " +
                             std::to_string(SHORT_ENTRY_HEADER_SIZE) + ")."};
    case DecodeCheck::VARIABLE_DATA_LENGTH:
      if (report.expected < 0) return {"lengths", too_short(file, report)};
      return {"lengths",
              "The variable data length is " + with_commas(report.found) +
                  ", where the data-section length of " +
                  with_commas(data_length(file, report)) + " calls for " +
                  with_commas(report.expected) + "."};
    case DecodeCheck::PAYLOAD_LENGTH:
      if (report.expected < 0) return {"lengths", too_short(file, report)};
      return {"lengths",
              "The payload length is " + with_commas(report.found) +
                  ", where the variable data length of " +
                  with_commas(report.expected + VARIABLE_DATA_OVERHEAD) +
                  " calls for " + with_commas(report.expected) + "."};
    case DecodeCheck::REPEATED_LENGTH:
      return {"lengths", "The variable data length is given again as " +
                             with_commas(report.found) +
                             ", where it was first " +
                             with_commas(report.expected) + "."};
    case DecodeCheck::CHECKSUM:
      return {"checksum", "The checksum is " + hex_word(report.found) +
                              ", where the bytes of the data section sum to " +
                              hex_word(report.expected) + "."};
    case DecodeCheck::CUT_SHORT:
      return {"cut_short", cut_short(report)};
    case DecodeCheck::OUTPUT_FULL:
      return {"payload_too_large", "The payload of " +
                                       bytes_word(report.found) +
                                       " does not fit in the output."};
    case DecodeCheck::NONE:
      break;
  }
  return {};
}

// The words of one option's values, "prgm, protprgm or appv".
template <size_t N, class Value>
std::string choices(const std::array<Keyword<Value>, N>& keywords) {
  std::string words;
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) words += i + 1 < N ? ", " : " or ";
    words += keywords[i].word;
  }
  return words;
}

template <size_t N, class Value>
bool is_keyword(const char* text,
                const std::array<Keyword<Value>, N>& keywords) {
  return std::any_of(keywords.begin(), keywords.end(),
                     [text](const Keyword<Value>& keyword) {
                       return std::strcmp(text, keyword.word) == 0;
                     });
}

// Why the parser refused var8x_convert()'s arguments: the first of them, in
// the order they are passed, that it stops at, or else the missing name.
Explanation bad_parameters(const ConvertArguments& arguments,
                           Direction direction) {
  if (arguments.name != nullptr && arguments.name[0] == '-') {
    return {"name_is_option",
            "The name " + quoted(arguments.name) +
                " begins with \"-\", so it is read as an option, as the "
                "command line reads it."};
  }
  const auto refused = [](const char* option, const char* value,
                          const std::string& accepted) {
    return Explanation{"bad_value", quoted(value) + " is not a value of -" +
                                        option + ", which takes " + accepted +
                                        "."};
  };
  if (const char* type = arguments.value("type");
      type != nullptr && !is_keyword(type, TYPE_KEYWORDS)) {
    return refused("type", type, choices(TYPE_KEYWORDS));
  }
  if (const char* mem = arguments.value("mem");
      mem != nullptr && !is_keyword(mem, MEM_KEYWORDS)) {
    return refused("mem", mem, choices(MEM_KEYWORDS));
  }
  if (const char* mode = arguments.value("mode");
      mode != nullptr && !is_keyword(mode, MODE_KEYWORDS)) {
    return refused("mode", mode, choices(MODE_KEYWORDS));
  }
  return {"no_name", direction == Direction::TO
                         ? "No name was given: the variable needs one, and "
                           "the file is named after it."
                         : "No name was given: the extracted file is named "
                           "after it."};
}

// What a successful conversion should say: a comment longer than its field,
// or bytes after the checksum of a file read.
Explanation success(const ConvertArguments& arguments,
                    const Conversion& conversion, const DecodeReport& report) {
  if (conversion.options.direction == Direction::FROM) {
    if (report.trailing == 0) return {};
    return {"trailing_bytes",
            "The " + bytes_word(report.trailing) + " after the checksum " +
                (report.trailing == 1 ? "was" : "were") + " ignored."};
  }
  const char* comment = arguments.value("comment");
  const size_t length = comment != nullptr ? std::strlen(comment) : 0;
  if (length <= COMMENT_SIZE) return {};
  return {"comment_cut", "The comment keeps its first " +
                             with_commas(COMMENT_SIZE) + " of " +
                             bytes_word(static_cast<int64_t>(length)) + "."};
}

bool calculator_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

const char* ConvertArguments::value(std::string_view option) const {
  static constexpr std::string_view options[] = {"type", "mem", "version",
                                                 "comment", "mode"};
  for (size_t i = 0; i < values.size(); ++i) {
    if (options[i] == option) return values[i];
  }
  return nullptr;
}

std::string display_form(std::string_view bytes) {
  std::string display;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      display.append("\\\\");
    } else if (byte >= 0x20 && byte <= 0x7E) {
      display.push_back(c);
    } else {
      display.append("\\x").append(hex_byte(byte));
    }
  }
  return display;
}

std::string comment_text(std::span<const uint8_t, COMMENT_SIZE> field) {
  std::string comment(field.begin(), std::find(field.begin(), field.end(), 0));
  comment.erase(comment.find_last_not_of(' ') + 1);
  return comment;
}

std::string name_text(std::span<const uint8_t, NAME_SIZE> field) {
  return std::string(field.begin(), std::find(field.begin(), field.end(), 0));
}

Explanation explain(Outcome outcome, const ConvertArguments& arguments,
                    const Conversion& conversion, const DecodeReport& report) {
  const std::span<const uint8_t> input(conversion.input.data(),
                                       conversion.input.length());
  switch (outcome) {
    case Outcome::SUCCEEDED:
      return success(arguments, conversion, report);
    case Outcome::BAD_PARAMETERS:
      return bad_parameters(arguments, conversion.options.direction);
    case Outcome::CANT_READ:
      return {"input_too_large", "The input holds more than " +
                                     bytes_word(BUFFER_CAPACITY) +
                                     ", the most that var8x reads."};
    case Outcome::FAILED:
      if (conversion.options.direction == Direction::FROM) {
        return decode_failure(input, report);
      }
      // The encoder fails only where the file does not fit in the buffer.
      return {"payload_too_large",
              "The payload is " +
                  bytes_word(static_cast<int64_t>(input.size())) +
                  ", and a variable file holds at most " +
                  with_commas(MAX_PAYLOAD) + "."};
    case Outcome::CANT_WRITE:
      break;
  }
  return {};
}

std::string name_warning(const ConvertArguments& arguments,
                         const std::string& stored) {
  std::vector<std::string> sentences;
  const std::string typed = arguments.name != nullptr ? arguments.name : "";
  if (stored != typed) {
    const std::string kept = typed.substr(0, NAME_SIZE);
    std::string read_back = kept;
    std::replace(read_back.begin(), read_back.end(), '[', '_');
    std::vector<std::string> why;
    if (typed.size() > NAME_SIZE) {
      why.push_back("a variable file keeps the first " +
                    std::to_string(NAME_SIZE) + " bytes of a name");
    }
    if (read_back != kept) why.push_back("every \"[\" is read back as \"_\"");
    // Another argument taken for the name: see var8x_convert().
    if (read_back != stored) why = {"not the name given"};
    std::string sentence = "Stored as " + quoted(stored) + ": " + why[0];
    for (size_t i = 1; i < why.size(); ++i) sentence += ", and " + why[i];
    sentences.push_back(sentence + ".");
  }
  std::string other;
  for (const char c : stored) {
    if (!calculator_character(c) && other.find(c) == std::string::npos) {
      other.push_back(c);
    }
  }
  const std::string it = sentences.empty() ? quoted(stored) : "It";
  if (stored.empty()) {
    sentences.push_back(
        "The stored name is empty, which the calculator may not accept.");
  } else if (!other.empty()) {
    std::string listed;
    for (const char c : other) {
      if (!listed.empty()) listed.push_back(' ');
      listed.append(quoted(std::string(1, c)));
    }
    sentences.push_back(it +
                        " holds characters other than capital letters and "
                        "digits (" +
                        listed + "), which the calculator may not accept.");
  } else if (stored[0] >= '0' && stored[0] <= '9') {
    sentences.push_back(
        it + " begins with a digit, which the calculator may not accept.");
  }
  std::string words;
  for (const std::string& sentence : sentences) {
    words += (words.empty() ? "" : " ") + sentence;
  }
  return words;
}

std::vector<LaidOutPart> lay_out(std::span<const uint8_t> file,
                                 const DecodeReport& report) {
  std::vector<LaidOutPart> parts;
  uint32_t end = 0;
  for (size_t i = 0; i < report.parts.size(); ++i) {
    const DecodeReport::Part& part = report.parts[i];
    const bool whole = part.present == part.size;
    const DecodeCheck check = check_on(part.part);
    const bool failed = i + 1 == report.parts.size() &&
                        report.failed != DecodeCheck::NONE &&
                        report.failed == check;
    int state = -1;
    if (failed) {
      state = 0;
    } else if (check != DecodeCheck::NONE && whole) {
      state = 1;
    }
    const PartWords& words = words_of(part.part);
    parts.push_back(
        {words.name, words.label, part.offset, part.size, part.present,
         whole ? value_of(file, part, report) : std::string(), state});
    end = std::max(end, part.offset + part.present);
  }
  if (end < file.size()) {
    const auto rest = static_cast<uint32_t>(file.size() - end);
    const bool good = report.failed == DecodeCheck::NONE;
    parts.push_back({good ? "trailing" : "unread",
                     good ? "After the checksum" : "Not read", end, rest, rest,
                     bytes_word(rest) + (good ? ", ignored" : ""), -1});
  }
  return parts;
}
