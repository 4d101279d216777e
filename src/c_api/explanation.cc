/*
 * Turns the result of a conversion into an Explanation, a reason key plus English sentences, and
 * lays out the parts of a variable file for display. explain() dispatches on the Outcome: to
 * success() for notes on a good run, to bad_parameters() for argument errors, or to
 * decode_failure() for a refused file, which switches on the check named in the DecodeReport.
 * lay_out() walks the report's parts in order, taking each part's name and label from PART_WORDS,
 * its check from check_on() and its shown value from value_of(). name_warning() chains sentences
 * about a stored name into one Words buffer, and every helper writes into a Words passed by
 * reference, so explained() comes last, once all sentences are written.
 */
#include "explanation.h"

#include <algorithm>

#include "file_kind.h"
#include "words.h"

namespace {

// Pairs the reason key with everything written into `words` so far; each branch calls it only
// after its last sentence.
Explanation explained(const char* reason, Words& words) {
  return {reason, words.take()};
}

// A part's short name, used as the `name` of a laid-out part, and its capitalised label;
// part_in_sentence() lowers the label's first letter for use mid-sentence.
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

// Linear search, so the table's order does not matter; a part not in the table gets the first row,
// so callers always get valid strings.
const PartWords& words_of(FilePart part) {
  for (const PartWords& words : PART_WORDS) {
    if (words.part == part) return words;
  }
  return PART_WORDS[0];
}

// The check that the decoder makes on a part, if any.
DecodeCheck check_on(FilePart part) {
  // Only parts that the decoder checks map to a DecodeCheck; lay_out() leaves the others with
  // state -1.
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
  // A part counts as whole when every one of its bytes is in the file (present == size); the first
  // such match is returned.
  for (const DecodeReport::Part& found : report.parts) {
    if (found.part == part && found.present == found.size) return &found;
  }
  return nullptr;
}

std::span<const uint8_t> bytes_of(std::span<const uint8_t> file,
                                  const DecodeReport::Part& part) {
  // Takes only the present bytes, so a cut part yields fewer than its size.
  return file.subspan(part.offset, part.present);
}

// A name's bytes as a file stores them, read back.
std::string read_back(std::string name) {
  std::replace(name.begin(), name.end(),
               static_cast<char>(NAME_STORED_UNDERSCORE),
               static_cast<char>(NAME_UNDERSCORE));
  return name;
}

// What a part the file holds whole stands for.
std::string value_of(std::span<const uint8_t> file,
                     const DecodeReport::Part& part,
                     const DecodeReport& report) {
  // lay_out() calls this only for whole parts, which is what lets each case read bytes[0] or a
  // fixed-size first<N>() without a length check.
  const std::span<const uint8_t> bytes = bytes_of(file, part);
  Words words;
  switch (part.part) {
    case FilePart::SIGNATURE:
      words.quoted(bytes);
      break;
    case FilePart::MARKER:
      words.hex_bytes(bytes);
      break;
    case FilePart::COMMENT:
      words.quoted(comment_text(bytes.first<COMMENT_SIZE>()));
      break;
    case FilePart::NAME:
      words.quoted(read_back(name_text(bytes.first<NAME_SIZE>())));
      break;
    // The type byte as a number, followed by its name where type_name() knows it.
    case FilePart::TYPE: {
      words.number(bytes[0]);
      const char* name = type_name(bytes[0]);
      if (name != nullptr) words << ": " << name;
      break;
    }
    case FilePart::VERSION:
      words.number(bytes[0]);
      break;
    // The flag byte in hex, then "archived" if the FLAG_ARCHIVED bit is set and "in RAM"
    // otherwise.
    case FilePart::FLAG:
      words << "0x";
      words.hex_byte(bytes[0])
          << ((bytes[0] & FLAG_ARCHIVED) != 0 ? ": archived" : ": in RAM");
      break;
    // The payload's size is shown rather than its contents.
    case FilePart::PAYLOAD:
      words.bytes(part.size);
      break;
    case FilePart::CHECKSUM:
      // On a checksum failure the stored and computed sums are both shown, so the part itself
      // explains the mismatch.
      if (report.failed == DecodeCheck::CHECKSUM) {
        words.hex_word(report.found) << "; the data section sums to ";
        words.hex_word(report.expected);
      } else {
        words.hex_word(word_at(file, part.offset));
      }
      break;
    // The remaining parts are lengths and sizes, read with word_at() at the part's offset.
    default:
      words.number(word_at(file, part.offset));
  }
  return words.take();
}

// The data-section length D that the decoder read.
uint32_t data_length(std::span<const uint8_t> file,
                     const DecodeReport& report) {
  // Gives 0 when the data-section length was not read whole, so a cut file still gets a sentence.
  const DecodeReport::Part* d = whole_part(report, FilePart::DATA_LENGTH);
  return d != nullptr ? word_at(file, d->offset) : 0;
}

// The data-section length's words, for a length that it leaves no room for.
Words& too_short(Words& words, std::span<const uint8_t> file,
                 const DecodeReport& report) {
  // Used where the decoder signalled, with a negative expected value, that the data-section length
  // cannot even hold the data-section overhead.
  words << "The data-section length is ";
  words.number(data_length(file, report)) << ", less than the ";
  return words.number(DATA_SECTION_OVERHEAD)
         << " bytes that even an empty payload takes.";
}

// Here report.found is the file's length and report.expected the length its data-section length
// calls for, or 0 where none was read. With found 0, a single sentence gives the minimum size.
// Otherwise the sentence names the first part not wholly present, "ends before" it if none of its
// bytes are there and "ends in" it if some are. It also adds the minimum size when no data-section
// length was read.
Words& cut_short(Words& words, const DecodeReport& report) {
  if (report.found == 0) {
    words << "The file is empty, where a variable file is at least ";
    return words.bytes(FILE_OVERHEAD) << '.';
  }
  words << "The file is cut short: it is ";
  words.bytes(report.found) << " long";
  if (report.expected != 0) {
    words << ", where its data-section length calls for ";
    words.number(report.expected);
  }
  const auto cut = std::find_if(
      report.parts.begin(), report.parts.end(),
      [](const DecodeReport::Part& part) { return part.present < part.size; });
  if (cut != report.parts.end()) {
    words << (cut->present == 0 ? ", and ends before " : ", and ends in ");
    words << "the " << part_in_sentence(cut->part);
  }
  words << '.';
  if (report.expected == 0) {
    words << " A variable file is at least ";
    words.bytes(FILE_OVERHEAD) << '.';
  }
  return words;
}

// Why the decoder refused the file, from its report.
Explanation decode_failure(std::span<const uint8_t> file,
                           const DecodeReport& report) {
  Words words;
  // Each case writes from report.found and report.expected, whose meaning depends on the check
  // that failed.
  switch (report.failed) {
    case DecodeCheck::SIGNATURE:
      words << "This is not a variable file: it begins with ";
      // At most SIGNATURE_SIZE bytes are quoted, fewer when the file is shorter.
      words.quoted(file.first(std::min<size_t>(file.size(), SIGNATURE_SIZE)))
          << ", where a variable file begins with ";
      words.quoted(FILE_SIGNATURE) << '.';
      return explained("signature", words);
    case DecodeCheck::MARKER: {
      // The marker is read as the report's last part, the one the failed check stopped on.
      const DecodeReport::Part& marker = report.parts.back();
      words << "The signature is followed by ";
      // Shows at most CHECKED_MARKER_SIZE bytes, fewer if the marker is cut.
      words.hex_bytes(bytes_of(file, marker)
                          .first(std::min(marker.present, CHECKED_MARKER_SIZE)))
          << ", where a variable file has ";
      words.hex_bytes(std::span(MARKER_BYTES).first(CHECKED_MARKER_SIZE))
          << '.';
      return explained("marker", words);
    }
    case DecodeCheck::ENTRY_HEADER:
      words << "The entry header size is ";
      words.number(report.found) << ", where a variable file has ";
      words.number(ENTRY_HEADER_SIZE) << " (or ";
      words.number(SHORT_ENTRY_HEADER_SIZE) << ").";
      return explained("lengths", words);
    case DecodeCheck::VARIABLE_DATA_LENGTH:
      // A negative expected value means the data-section length is too small to work out a
      // variable data length from.
      if (report.expected < 0) {
        return explained("lengths", too_short(words, file, report));
      }
      words << "The variable data length is ";
      words.number(report.found) << ", where the data-section length of ";
      words.number(data_length(file, report)) << " calls for ";
      words.number(report.expected) << '.';
      return explained("lengths", words);
    case DecodeCheck::PAYLOAD_LENGTH:
      if (report.expected < 0) {
        return explained("lengths", too_short(words, file, report));
      }
      words << "The payload length is ";
      words.number(report.found) << ", where the variable data length of ";
      // Adding VARIABLE_DATA_OVERHEAD back recovers the variable data length from the payload
      // length it implies: an expected 100 prints as 100 plus that overhead.
      words.number(report.expected + VARIABLE_DATA_OVERHEAD) << " calls for ";
      words.number(report.expected) << '.';
      return explained("lengths", words);
    case DecodeCheck::REPEATED_LENGTH:
      words << "The variable data length is given again as ";
      words.number(report.found) << ", where it was first ";
      words.number(report.expected) << '.';
      return explained("lengths", words);
    case DecodeCheck::CHECKSUM:
      words << "The checksum is ";
      words.hex_word(report.found)
          << ", where the bytes of the data section sum to ";
      words.hex_word(report.expected) << '.';
      return explained("checksum", words);
    case DecodeCheck::CUT_SHORT:
      return explained("cut_short", cut_short(words, report));
    case DecodeCheck::OUTPUT_FULL:
      words << "The payload of ";
      words.bytes(report.found) << " does not fit in the output.";
      return explained("payload_too_large", words);
    // NONE falls through to an empty Explanation.
    case DecodeCheck::NONE:
      break;
  }
  return {};
}

// Why the parser refused the arguments `argv`, of which the name, where
// given, is argv[name_argument].
Explanation bad_parameters(const ParseFailure& failure,
                           std::span<const char* const> argv, int name_argument,
                           Direction direction) {
  Words words;
  const int at = failure.argument;
  // Index 0 is the program itself and negative means no argument, so both give an empty text.
  const char* argument = at > 0 ? argv[static_cast<size_t>(at)] : "";
  // Any failure except NO_NAME that lands on the name's own position is explained as a name
  // beginning with "-", whatever the parser's error.
  if (failure.error != ParseError::NO_NAME && at > 0 && at == name_argument) {
    words << "The name ";
    words.quoted(argument)
        << " begins with \"-\", so it is read as an option, as the command "
           "line reads it.";
    return explained("name_is_option", words);
  }
  switch (failure.error) {
    case ParseError::BAD_KEYWORD: {
      const std::span<const Keyword> keywords = failure.option->keywords;
      // The rejected value is the argument after the option, at index at + 1.
      words.quoted(argv[static_cast<size_t>(at) + 1])
          << " is not a value of -" << failure.option->word << ", which takes ";
      // Joins the keywords as "a, b or c": for three, nothing comes before the first, ", " before
      // the second and " or " before the third.
      for (size_t i = 0; i < keywords.size(); ++i) {
        if (i > 0) words << (i + 1 < keywords.size() ? ", " : " or ");
        words << keywords[i].word;
      }
      words << '.';
      return explained("bad_value", words);
    }
    case ParseError::UNKNOWN_OPTION:
      words.quoted(argument) << " is not an option.";
      return explained("unknown_option", words);
    case ParseError::MISSING_VALUE:
      words << "The option ";
      words.quoted(argument) << " is the last argument: no value follows it.";
      return explained("missing_value", words);
    case ParseError::EXTRA_ARGUMENT:
      words.quoted(argument)
          << " is a third argument besides the options, after the name and "
             "the path prefix.";
      return explained("extra_argument", words);
    // NO_NAME and NONE leave the switch, so both end in the no-name sentence, worded for the
    // direction.
    case ParseError::NO_NAME:
    case ParseError::NONE:
      break;
  }
  words << (direction == Direction::TO
                ? "No name was given: the variable needs one, and the file "
                  "is named after it."
                : "No name was given: the extracted file is named after it.");
  return explained("no_name", words);
}

// What a successful conversion should say: a comment longer than its field,
// or bytes after the checksum of a file read.
Explanation success(const Conversion& conversion, const DecodeReport& report) {
  Words words;
  // Reading a file only notes bytes after the checksum; writing one only notes a comment too long
  // for its field.
  if (conversion.options.direction == Direction::FROM) {
    if (report.trailing == 0) return {};
    words << "The ";
    words.bytes(report.trailing)
        << " after the checksum " << (report.trailing == 1 ? "was" : "were")
        << " ignored.";
    return explained("trailing_bytes", words);
  }
  // An absent comment counts as length 0, so nothing is said.
  const size_t length =
      conversion.options.comment.value_or(std::string()).size();
  if (length <= COMMENT_SIZE) return {};
  words << "The comment keeps its first ";
  words.number(COMMENT_SIZE) << " of ";
  words.bytes(static_cast<int64_t>(length)) << '.';
  return explained("comment_cut", words);
}

// The sentence of name_warning() on how the stored name came from the name
// given, or nothing where they are the same.
void how_stored(const std::string& typed, const std::string& stored,
                Words& words) {
  // Two causes are named: cutting to NAME_SIZE bytes, and stored underscores read back. The
  // read-back clause appears only when the kept bytes contain NAME_STORED_UNDERSCORE, since only
  // then does read_back() change them.
  if (stored == typed) return;
  const std::string kept = typed.substr(0, NAME_SIZE);
  const std::string kept_read_back = read_back(kept);
  words << "Stored as \"";
  words.readable(stored) << "\": ";
  if (typed.size() > NAME_SIZE) {
    words << "a variable file keeps the first ";
    words.number(NAME_SIZE) << " bytes of a name";
    if (kept_read_back != kept) words << ", and ";
  }
  if (kept_read_back != kept) {
    words << "every \"" << static_cast<char>(NAME_STORED_UNDERSCORE)
          << "\" is read back as \"" << static_cast<char>(NAME_UNDERSCORE)
          << '"';
  }
  words << '.';
}

}  // namespace

// Backslash is doubled so a literal backslash cannot be mistaken for the start of a \x escape;
// bytes 0x20 to 0x7E stay as they are. Any other byte becomes \x and two HEX_DIGITS: byte 10 gives
// \x, HEX_DIGITS[0] and HEX_DIGITS[10].
std::string display_form(std::string_view bytes) {
  std::string display;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      display.append("\\\\");
    } else if (byte >= 0x20 && byte <= 0x7E) {
      display.push_back(c);
    } else {
      display.append("\\x");
      display.push_back(HEX_DIGITS[byte >> 4]);
      display.push_back(HEX_DIGITS[byte & 0x0F]);
    }
  }
  return display;
}

// Stops at the first zero byte, then drops trailing spaces. A field of only spaces gives npos from
// find_last_not_of, and npos + 1 wraps to 0, so the whole string is erased.
std::string comment_text(std::span<const uint8_t, COMMENT_SIZE> field) {
  std::string comment(field.begin(), std::find(field.begin(), field.end(), 0));
  comment.erase(comment.find_last_not_of(' ') + 1);
  return comment;
}

// Stops at the first zero byte, or takes the whole field if it has none.
std::string name_text(std::span<const uint8_t, NAME_SIZE> field) {
  return std::string(field.begin(), std::find(field.begin(), field.end(), 0));
}

Explanation explain(Outcome outcome, std::span<const char* const> argv,
                    int name_argument, const Conversion& conversion,
                    const DecodeReport& report) {
  // A byte view of the input, which decode_failure() reads the file's parts from.
  const std::span<const uint8_t> input(conversion.input.data(),
                                       conversion.input.length());
  Words words;
  switch (outcome) {
    case Outcome::SUCCEEDED:
      return success(conversion, report);
    case Outcome::BAD_PARAMETERS:
      return bad_parameters(conversion.parse_failure, argv, name_argument,
                            conversion.options.direction);
    // CANT_READ is explained only as input larger than BUFFER_CAPACITY.
    case Outcome::CANT_READ:
      words << "The input holds more than ";
      words.bytes(BUFFER_CAPACITY) << ", the most that wrap8x reads.";
      return explained("input_too_large", words);
    case Outcome::FAILED:
      if (conversion.options.direction == Direction::FROM) {
        return decode_failure(input, report);
      }
      // The encoder fails only where the file does not fit in the buffer.
      words << "The payload is ";
      words.bytes(static_cast<int64_t>(input.size()))
          << ", and a variable file holds at most ";
      words.number(MAX_PAYLOAD) << '.';
      return explained("payload_too_large", words);
    // CANT_WRITE gets no explanation.
    case Outcome::CANT_WRITE:
      break;
  }
  return {};
}

// The characters of a name (the well-formed UTF-8 sequences and the other
// bytes, each once, in the order they first come) that `keep` leaves out.
template <class Keep>
std::vector<std::string_view> characters(std::string_view name, Keep keep) {
  // A zero from utf8_sequence() (no well-formed sequence at i) becomes a one-byte step, so a stray
  // byte is its own character and the loop always advances. Duplicates are found by a linear
  // search of those already collected.
  std::vector<std::string_view> found;
  for (size_t i = 0; i < name.size();) {
    const size_t length = std::max<size_t>(utf8_sequence(name, i), 1);
    const std::string_view character = name.substr(i, length);
    i += length;
    if (keep(character) ||
        std::find(found.begin(), found.end(), character) != found.end()) {
      continue;
    }
    found.push_back(character);
  }
  return found;
}

// "a, b and c", each written by `write(item, first)`.
template <class Write>
void listed(Words& words, const std::vector<std::string_view>& items,
            Write write) {
  // Joins the items as "a, b and c"; `first` lets the writer capitalise the opening word.
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) words << (i + 1 < items.size() ? ", " : " and ");
    write(items[i], i == 0);
  }
}

// Sentences are chained with single spaces through sentence(), after any sentence from
// how_stored().
std::string name_warning(const char* name, const std::string& stored,
                         uint8_t type_id) {
  Words words;
  how_stored(name != nullptr ? name : "", stored, words);
  const auto sentence = [&words]() -> Words& {
    if (!words.empty()) words << ' ';
    return words;
  };
  // An empty stored name ends the warning here, since none of the checks that follow apply.
  if (stored.empty()) {
    sentence() << "The stored name is empty, which the calculator may not "
                  "accept.";
    return words.take();
  }
  if (stored[0] >= '0' && stored[0] <= '9') {
    sentence() << '"';
    words.readable(stored) << "\" begins with a digit, and a name on the "
                              "calculator begins with a letter.";
  }
  // A character counts as ASCII only when it is one byte below 0x80, so every multi-byte sequence
  // is "other".
  const auto ascii = [](std::string_view c) {
    return c.size() == 1 && static_cast<uint8_t>(c[0]) < 0x80;
  };
  // Beyond ASCII: letters with accents, mostly, or bytes of no character.
  const auto other = characters(stored, ascii);
  // Each stray byte is introduced as "the byte"; well-formed sequences are written as they are.
  if (!other.empty()) {
    listed(sentence(), other, [&words](std::string_view c, bool first) {
      if (c.size() == 1) words << (first ? "The byte " : "the byte ");
      words.readable(c);
    });
    words << (other.size() == 1 ? " is not a letter" : " are not letters")
          << " the calculator has.";
  }
  // Non-ASCII characters count as allowed here because the previous sentence already named them;
  // among ASCII, only letters, digits and NAME_UNDERSCORE pass.
  const auto allowed = [&](std::string_view c) {
    const char k = c[0];
    return !ascii(c) || (k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') ||
           k == NAME_UNDERSCORE || (k >= 'a' && k <= 'z');
  };
  const auto signs = characters(stored, allowed);
  if (!signs.empty()) {
    listed(sentence(), signs, [&words](std::string_view c, bool first) {
      if (c == " ") {
        words << (first ? "The space" : "the space");
      } else {
        words.quoted(c);
      }
    });
    words << " cannot be in a name on the calculator.";
  }
  // An application variable's name keeps its small letters; a program's
  // with small letters cannot be run.
  const auto small = characters(stored, [](std::string_view c) {
    return c.size() != 1 || c[0] < 'a' || c[0] > 'z';
  });
  if (!small.empty() && type_id != TYPE_APPVAR) {
    sentence() << "A program whose name has small letters (";
    listed(words, small, [&words](std::string_view c, bool) { words << c; });
    words << ") cannot be run: type it in capitals.";
  }
  // Builds the name as it would read with each NAME_UNDERSCORE replaced by the two-byte sequence
  // the sentence itself names.
  if (stored.find(static_cast<char>(NAME_UNDERSCORE)) != std::string::npos) {
    std::string seen;
    for (const char c : stored) {
      seen +=
          c == NAME_UNDERSCORE ? std::string("\xCE\xB8") : std::string(1, c);
    }
    sentence() << "Each \"" << static_cast<char>(NAME_UNDERSCORE)
               << "\" is stored as \""
               << static_cast<char>(NAME_STORED_UNDERSCORE)
               << "\", which the calculator shows as \xCE\xB8: it reads \"";
    words.readable(seen) << "\".";
  }
  return words.take();
}

const char* part_name(FilePart part) { return words_of(part).name; }

const char* part_label(FilePart part) { return words_of(part).label; }

// Lowers the first letter by arithmetic, which relies on every label starting with A to Z, as all
// PART_WORDS labels do: "Data-section length" becomes "data-section length".
std::string part_in_sentence(FilePart part) {
  std::string label = part_label(part);
  label[0] = static_cast<char>(label[0] - 'A' + 'a');
  return label;
}

// The state of a laid-out part is 0 for the check that failed, 1 for a checked part present whole
// that passed, and -1 for a part with no check or one that is cut without failing. Only the
// report's last part can be the failed one.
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
    // `end` is the furthest byte any part covers; the parts need not be in offset order.
    end = std::max(end, part.offset + part.present);
  }
  // Bytes past the last part are "trailing" after a good decode and "unread" after a failure. Five
  // extra bytes after a good decode give an "After the checksum" part whose value is the byte
  // count followed by ", ignored".
  if (end < file.size()) {
    const auto rest = static_cast<uint32_t>(file.size() - end);
    const bool good = report.failed == DecodeCheck::NONE;
    Words value;
    value.bytes(rest) << (good ? ", ignored" : "");
    parts.push_back({good ? "trailing" : "unread",
                     good ? "After the checksum" : "Not read", end, rest, rest,
                     value.take(), -1});
  }
  return parts;
}
