/*
 * Classifies a file given to wrap8x by its leading bytes and the extension of its name, and builds
 * the Notice the page shows first. identify() tests, in order: whether it is empty; the TI-83 Plus
 * signature, which then decides alone whether it is a group or a non-program variable; other
 * calculators' signatures; the flash signature; foreign formats; and last the extension together
 * with whether the bytes are text. Each notice it builds goes through held(), so the file is held
 * back. notice_for() falls through to ready() or verdict() only for a file read in the from
 * direction. verdict() hands mismatched lengths to disagreeing(), which weighs them against the
 * file's size.
 */
#include "file_kind.h"

#include <algorithm>
#include <cstring>

#include "explanation.h"
#include "words.h"

namespace {

// SEND_AS_IT_IS is the next step for a single variable of another type. GET_A_NEW_COPY is the next
// step for every damaged verdict, from verdict() and from disagreeing().
constexpr const char* SEND_AS_IT_IS =
    "Send it to the calculator as it is, with the link software.";
constexpr const char* GET_A_NEW_COPY =
    "Download it again, or ask whoever gave it to you for a new copy: a "
    "damaged file cannot be sent to the calculator, and wrap8x does not "
    "repair it.";

// The names of the calculator's variable types.
struct TypeName {
  uint8_t id;
  const char* name;
};

// type_name() searches this table in order; an id missing from it gives null, and a_type() then
// says "a variable of type N".
constexpr TypeName TYPE_NAMES[] = {
    {0x00, "real number"},
    {0x01, "list"},
    {0x02, "matrix"},
    {0x03, "equation"},
    {0x04, "string"},
    {TYPE_PROGRAM, "program"},
    {TYPE_PROTECTED_PROGRAM, "protected program"},
    {0x07, "picture"},
    {0x08, "graph database"},
    {0x0C, "complex number"},
    {0x0D, "complex list"},
    {TYPE_APPVAR, "application variable"},
    {0x17, "group"},
};

// The other calculators' variable files: the signature they begin with, the
// extensions of their names (each followed by one letter of the type), and
// the calculator.
struct Model {
  const char* signature;
  // A model with one family leaves the second slot null, which model_named() skips.
  const char* extensions[2];
  const char* name;
};

// Signatures are matched as prefixes, so the six-character first one matches any file that starts
// with those six characters.
constexpr Model OTHER_MODELS[] = {
    {"**TI73", {".73"}, "TI-73"},
    {"**TI82**", {".82"}, "TI-82"},
    {"**TI83**", {".83"}, "TI-83 (not the TI-83 Plus)"},
    {"**TI85**", {".85"}, "TI-85"},
    {"**TI86**", {".86"}, "TI-86"},
    {"**TI89**", {".89"}, "TI-89"},
    {"**TI92**", {".92"}, "TI-92"},
    {"**TI92P*", {".9x", ".v2"}, "TI-92 Plus or Voyage 200"},
};

// Tested after every other model's signature and before the foreign formats.
constexpr char FLASH_SIGNATURE[] = "**TIFL**";

// Files that are no calculator's, by the signature they begin with.
struct Foreign {
  // A string_view, so each signature's length comes from its literal rather than from a
  // terminating zero.
  std::string_view signature;
  const char* kind;
  const char* title;
};

using namespace std::string_view_literals;

// kind is both the Notice's keyword and what picks the text in foreign().
constexpr Foreign FOREIGN[] = {
    {"PK\x03\x04"sv, "archive", "A zip archive"},
    {"PK\x05\x06"sv, "archive", "A zip archive"},
    {"\x89PNG\r\n\x1A\n"sv, "image", "A PNG image"},
    {"\xFF\xD8\xFF"sv, "image", "A JPEG image"},
    {"GIF87a"sv, "image", "A GIF image"},
    {"GIF89a"sv, "image", "A GIF image"},
    {"%PDF-"sv, "document", "A PDF document"},
};

// Views the same bytes as characters, without copying, so that they compare with string
// signatures.
std::string_view text_of(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// substr clamps to the view's size, so a file shorter than the signature compares all of itself
// with it and never matches.
bool begins_with(std::span<const uint8_t> bytes, std::string_view signature) {
  return text_of(bytes).substr(0, signature.size()) == signature;
}

// The extension of a file's name, from its last dot on, in small letters;
// empty where its last path component has none.
std::string extension_of(std::string_view file_name) {
  // Both slash kinds count as separators: "dir\Prog.8XP" gives ".8xp".
  const size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name.remove_prefix(slash + 1);
  const size_t dot = file_name.rfind('.');
  // A name whose last dot is its first character, such as ".8xp" alone, has no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(file_name.substr(dot));
  // Only ASCII capitals are lowered, which is enough to compare with the lowercase families
  // regardless of case.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Whether `extension` is `family` followed by one letter or digit: ".8xp"
// of ".8x".
bool of_family(const std::string& extension, std::string_view family) {
  // The extension must be exactly one byte longer than the family and start with it: ".8xp" is of
  // ".8x", but ".8xpp" and ".8x" are not.
  return extension.size() == family.size() + 1 &&
         extension.compare(0, family.size(), family) == 0;
}

// Returns the first model that has a matching family: ".83p" gives the TI-83, ".9xg" the TI-92
// Plus.
const Model* model_named(const std::string& extension) {
  for (const Model& model : OTHER_MODELS) {
    for (const char* family : model.extensions) {
      if (family != nullptr && of_family(extension, family)) return &model;
    }
  }
  return nullptr;
}

// Whether the bytes are text: UTF-8 (after a byte order mark, if any) with
// no control character but tabs and line ends.
bool is_text(std::span<const uint8_t> bytes) {
  const std::string_view text = text_of(bytes);
  // Skips the byte order mark; a file that holds only that mark counts as not text.
  size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  if (i == text.size()) return false;
  while (i < text.size()) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte >= 0x80) {
      // utf8_sequence() measures a multi-byte character as a whole; a length of 0 means no valid
      // sequence starts there, which rules out text.
      const size_t length = utf8_sequence(text, i);
      if (length == 0) return false;
      i += length;
      continue;
    }
    // Among control bytes only tab, LF and CR are allowed, and DEL is refused as well.
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') ||
        byte == 0x7F) {
      return false;
    }
    ++i;
  }
  return true;
}

// The text's first line that is not empty, at most `most` bytes of it, cut
// after a word where it is longer.
std::string first_line(std::span<const uint8_t> bytes, size_t most) {
  std::string_view text = text_of(bytes);
  // Drops the byte order mark, then any leading line ends, tabs and spaces. If only whitespace is
  // left, find_first_not_of gives npos and min() empties the view.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  text.remove_prefix(std::min(text.size(), text.find_first_not_of("\r\n\t ")));
  // Keeps the text up to the first line end, or all the rest where there is none.
  text = text.substr(0, text.find_first_of("\r\n"));
  if (text.size() <= most) return std::string(text);
  // With most 32 and a 50-byte line whose last space at or before position 32 is at 28, the first
  // 28 bytes are kept.
  size_t end = text.rfind(' ', most);
  if (end == std::string_view::npos || end == 0) {
    // With no space to cut at, or only one at the very start, the line is cut at most bytes,
    // stepping back over UTF-8 continuation bytes so that no character is split.
    end = most;
    while (end > 0 && (static_cast<uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string line(text.substr(0, end));
  // The marker string is appended only when the line was cut.
  return line.append("\xE2\x80\xA6");
}

// Each notice built through here is held back and carries no marked lengths.
Notice held(const char* kind, std::string title, std::string text,
            std::string next) {
  return {kind, std::move(title), std::move(text), std::move(next), true, {}};
}

// A type as a sentence says it: "a picture", "a variable of type 9".
Words& a_type(Words& words, uint8_t type_id) {
  // Falls back to the number where type_name() has no name, as in "a variable of type 9"; a
  // vowel-initial name takes "an", as in "an application variable".
  const char* name = type_name(type_id);
  if (name == nullptr) {
    words << "a variable of type ";
    return words.number(type_id);
  }
  return words << (std::strchr("aeiou", name[0]) != nullptr ? "an " : "a ")
               << name;
}

// One entry of a TI-83 Plus variable file's data section, walked by its
// lengths alone.
struct Entry {
  uint8_t type_id;
  std::string name;
};

// The entries that tile the data section of a variable file end to end,
// when there are several and they do so exactly: a group's variables.
std::vector<Entry> group_entries(std::span<const uint8_t> file) {
  // The data-section length word sits just before the data section; entries are walked from its
  // start to start plus that length.
  const uint32_t data_length = word_at(file, DATA_SECTION_START - WORD_SIZE);
  const size_t end = size_t{DATA_SECTION_START} + data_length;
  std::vector<Entry> entries;
  size_t at = DATA_SECTION_START;
  while (at < end) {
    // Entry header size, variable data length, type and name.
    if (at + WORD_SIZE * 2 + TYPE_SIZE + NAME_SIZE > file.size()) return {};
    const uint32_t header = word_at(file, at);
    // Only the two header sizes the decoder knows are accepted; any other value means these bytes
    // do not start an entry.
    if (header != ENTRY_HEADER_SIZE && header != SHORT_ENTRY_HEADER_SIZE) {
      return {};
    }
    const uint32_t length = word_at(file, at + WORD_SIZE);
    const auto name = file.subspan(at + WORD_SIZE * 2 + TYPE_SIZE, NAME_SIZE);
    entries.push_back(
        {file[at + WORD_SIZE * 2], name_text(name.first<NAME_SIZE>())});
    // With header size H and length L, the next entry starts 2 × WORD_SIZE + H + L bytes further
    // on.
    at += WORD_SIZE + header + WORD_SIZE + length;
  }
  // Only an exact tiling with more than one entry counts as a group; overshooting the end, or a
  // single entry, gives none.
  return at == end && entries.size() > 1 ? entries : std::vector<Entry>{};
}

// A name in the calculator's letters that reads as it is in ASCII.
bool plain_name(const std::string& name) {
  // Only capital ASCII letters and digits count, so names that use the calculator's other
  // characters are left out of the group's listing.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// A TI-83 Plus variable file that is no single program or application
// variable: a group, or one variable of another type.
Notice variable_file_kind(std::span<const uint8_t> file) {
  // Up to the type byte: the entry header size, the variable data length.
  if (file.size() < DATA_SECTION_START + WORD_SIZE * 2 + TYPE_SIZE) return {};
  const uint32_t data_length = word_at(file, DATA_SECTION_START - WORD_SIZE);
  const uint32_t length = word_at(file, DATA_SECTION_START + WORD_SIZE);
  // One variable is recognised when the first entry's length plus either entry overhead equals the
  // data-section length exactly.
  if (length + ENTRY_OVERHEAD == data_length ||
      length + SHORT_ENTRY_OVERHEAD == data_length) {
    const uint8_t type_id = file[DATA_SECTION_START + WORD_SIZE * 2];
    // Programs and application variables get no notice here; notice_for() later says whether they
    // read.
    if (type_id == TYPE_PROGRAM || type_id == TYPE_PROTECTED_PROGRAM ||
        type_id == TYPE_APPVAR) {
      return {};
    }
    Words title;
    title << "A TI-83 Plus "
          << (type_name(type_id) != nullptr ? type_name(type_id) : "variable")
          << ", not a program";
    Words text;
    text << "The file holds one variable, ";
    a_type(text, type_id) << " (type ";
    text.number(type_id)
        << "). The page wraps and extracts programs and application "
           "variables only.";
    // A single picture, for example, reads "A TI-83 Plus picture, not a program" with "(type 7)"
    // in its text.
    return held("other_type", title.take(), text.take(), SEND_AS_IT_IS);
  }
  // Where the data section is not one entry, a group is tried; if no group tiles it, there is no
  // notice, and a file being read gets the decoder's verdict.
  const std::vector<Entry> entries = group_entries(file);
  if (entries.empty()) return {};
  Words title;
  title << "A group of ";
  title.number(static_cast<int64_t>(entries.size())) << " variables";
  Words text;
  text << "It is a TI-83 Plus group file: ";
  text.number(static_cast<int64_t>(entries.size())) << " variables in one file";
  // At most three plain names are listed; names that are not plain are skipped and counted among
  // the rest. Five plain entries A to E give " (A, B, C and 2 more)".
  size_t named = 0;
  for (const Entry& entry : entries) {
    if (!plain_name(entry.name) || named == 3) continue;
    text << (named++ == 0 ? " (" : ", ") << entry.name;
  }
  // When no name is plain, no parenthesis is written at all.
  if (named > 0) {
    if (named < entries.size()) {
      text << " and ";
      text.number(static_cast<int64_t>(entries.size() - named)) << " more";
    }
    text << ')';
  }
  text << ". wrap8x makes and reads files of one variable.";
  Words next;
  next << "Send it to the calculator as it is, with the link software, which "
          "takes all ";
  next.number(static_cast<int64_t>(entries.size())) << " of them.";
  return held("group", title.take(), text.take(), next.take());
}

// by_name chooses whether the text cites the extension that matched or the signature the bytes
// begin with; the title and next step are the same either way.
Notice other_model(const Model& model, bool by_name,
                   const std::string& extension) {
  Words text;
  if (by_name) {
    text << "Its name ends in \"" << extension << "\", as the files of the "
         << model.name << " do";
  } else {
    text << "It begins with \"" << model.signature << "\", as the files of the "
         << model.name << " do";
  }
  text << ". The TI-83 Plus and TI-84 Plus do not read them.";
  Words next;
  next << "Send it to a " << model.name
       << " with that calculator's link software, or look for the TI-83 Plus "
          "version of the program (a .8xp file).";
  Words title;
  title << "A variable file of the " << model.name;
  return held("other_model", title.take(), text.take(), next.take());
}

Notice flash(const std::string& extension) {
  const char* title = "A flash application or operating system";
  // Only a four-character extension ending in k or u narrows the title: ".8xk" gives an
  // application and ".8xu" an operating system; any other keeps the combined title.
  if (extension.size() == 4 && extension.back() == 'k') {
    title = "A flash application";
  } else if (extension.size() == 4 && extension.back() == 'u') {
    title = "An operating system";
  }
  return held("flash", title,
              "It begins with \"**TIFL**\", as the calculator's flash "
              "applications and operating systems do: it is neither a "
              "program's bytes nor a variable file.",
              "Send it to the calculator as it is, with the link software. "
              "Wrapped into a program, it would not run.");
}

Notice foreign(const Foreign& what) {
  const std::string_view kind = what.kind;
  // Any kind other than archive or image gets the document text.
  if (kind == "archive") {
    return held(what.kind, what.title,
                "It holds other files, packed together: it is not a program "
                "or a variable.",
                "Unzip it first, then choose the .8xp, .8xv or .bin files "
                "that were inside it.");
  }
  if (kind == "image") {
    return held(what.kind, what.title,
                "It is a picture for a computer, not a program or a variable "
                "for the calculator. wrap8x does not turn images into "
                "calculator pictures.",
                "Choose the program's own file instead: its .8xp, or the "
                ".bin of its bytes.");
  }
  return held(what.kind, what.title,
              "It is a document to read on a computer, not a program or a "
              "variable for the calculator.",
              "If it shows a program, type the program in on the calculator, "
              "or in the link software's program editor.");
}

// A file named like a calculator's variable file that holds text: a
// program's source, which the calculator does not take.
Notice source(std::span<const uint8_t> bytes, const std::string& extension) {
  Words text;
  // Quotes at most 32 bytes of the first non-empty line, cut after a word.
  text << "It is named like a variable file (" << extension
       << ") but holds text, which begins \xE2\x80\x9C" << first_line(bytes, 32)
       << "\xE2\x80\x9D. A calculator takes a program as tokens, and wrap8x "
          "does not turn text into tokens.";
  return held("source", "A program's source, not a variable file", text.take(),
              "Type the program in on the calculator, or paste the text into "
              "the link software's program editor and save it there as an "
              ".8xp file.");
}

Notice misnamed(const std::string& extension) {
  Words text;
  text << "Its name ends in \"" << extension
       << "\", but it does not begin with \"" << FILE_SIGNATURE
       << "\", as every TI-83 Plus variable file does. It may be damaged, or "
          "a program's bytes under a variable file's name.";
  return held("misnamed", "Named like a variable file, but not one",
              text.take(),
              "If it came as a variable file, download it again. If it holds "
              "a program's bytes, wrap it.");
}

// The length word that a part holds, and the payload's size that it gives.
struct Length {
  FilePart part;
  int64_t value;
  // payload is value minus its part's overhead, which puts every length on one scale with the
  // payload size implied by the file's size.
  int64_t payload;
};

// Two lengths that disagree, told apart by the file's size: which of them
// fits it.
Notice disagreeing(std::span<const uint8_t> file, const DecodeReport& report,
                   FilePart first, FilePart second) {
  // An entry without version and flag bytes, as the decoder tells it.
  const uint32_t data_length = word_at(file, DATA_SECTION_START - WORD_SIZE);
  // An entry is short when its header size is the short one and its length plus the short overhead
  // equals the data-section length. The version and flag bytes are then absent, so the file and
  // data-section overheads shrink by their size.
  const bool short_entry =
      word_at(file, DATA_SECTION_START) == SHORT_ENTRY_HEADER_SIZE &&
      word_at(file, DATA_SECTION_START + WORD_SIZE) + SHORT_ENTRY_OVERHEAD ==
          data_length;
  const int64_t skipped = short_entry ? VERSION_SIZE + FLAG_SIZE : 0;
  // What each length is more than the payload's size.
  const auto overhead = [&](FilePart part) -> int64_t {
    switch (part) {
      case FilePart::DATA_LENGTH:
        return DATA_SECTION_OVERHEAD - skipped;
      case FilePart::PAYLOAD_LENGTH:
        return 0;
      default:
        return VARIABLE_DATA_OVERHEAD;
    }
  };
  // The payload size that the file's byte count implies; it is negative when the file is smaller
  // than its fixed overhead.
  const int64_t payload =
      static_cast<int64_t>(file.size()) - (FILE_OVERHEAD - skipped);
  std::vector<Length> lengths;
  for (const FilePart wanted : {first, second}) {
    for (const DecodeReport::Part& part : report.parts) {
      // Only a length whose bytes are all present in the file is read.
      if (part.part == wanted && part.present == part.size) {
        const int64_t value = word_at(file, part.offset);
        lengths.push_back({wanted, value, value - overhead(wanted)});
      }
    }
  }
  Notice notice{"damaged", "A damaged variable file", "", GET_A_NEW_COPY, false,
                {}};
  Words text;
  // Without exactly two readable lengths, or when the file is too small for its own overhead,
  // there are no figures to compare.
  if (lengths.size() != 2 || payload < 0) {
    text << "Its lengths disagree with each other.";
    notice.text = text.take();
    return notice;
  }
  const auto fits = [&](const Length& length) {
    return length.payload == payload;
  };
  const Length* wrong = nullptr;
  const Length* right = nullptr;
  // A length fits when its payload equals the file's. Only the case of one fitting and one not
  // names a wrong length; any other outcome takes the second text.
  for (const Length& length : lengths) {
    (fits(length) ? right : wrong) = &length;
  }
  text << "Two of its lengths disagree. ";
  if (right != nullptr && wrong != nullptr) {
    text << "The " << part_in_sentence(wrong->part) << " (offset ";
    for (const DecodeReport::Part& part : report.parts) {
      if (part.part == wrong->part) text.number(part.offset);
    }
    text << ") says ";
    text.number(wrong->value) << ", but the file's ";
    text.bytes(static_cast<int64_t>(file.size())) << " call for ";
    // The figure the wrong length should hold is the file's payload plus that part's overhead: for
    // a 100-byte payload and an overhead of 2, that is 102.
    text.number(payload + overhead(wrong->part))
        << "; the " << part_in_sentence(right->part) << ", ";
    text.number(right->value) << ", fits them.";
  } else {
    text << "The " << part_in_sentence(lengths[0].part) << " says ";
    text.number(lengths[0].value)
        << " and the " << part_in_sentence(lengths[1].part) << " says ";
    text.number(lengths[1].value) << ", and neither fits the file's ";
    text.bytes(static_cast<int64_t>(file.size())) << '.';
  }
  notice.text = text.take();
  // Marks follow the order of first and second as the caller gave them; fits stays unknown unless
  // exactly one length fitted.
  for (const Length& length : lengths) {
    std::optional<bool> fit;
    if (right != nullptr && wrong != nullptr) fit = fits(length);
    notice.marked.push_back({length.part, fit});
  }
  return notice;
}

// The verdict on a variable file that did not read, and what to do.
Notice verdict(std::span<const uint8_t> file, const DecodeReport& report) {
  Notice damaged{
      "damaged", "A damaged variable file", "", GET_A_NEW_COPY, false, {}};
  // Each failed check maps to one notice, and none of them is held back.
  switch (report.failed) {
    case DecodeCheck::SIGNATURE: {
      Words text;
      text << "It does not begin with \"" << FILE_SIGNATURE
           << "\", as every TI-83 Plus variable file does: there is nothing "
              "in it to extract.";
      return {"not_variable", "Not a variable file",
              text.take(),    "To make a variable file of it, wrap it instead.",
              false,          {}};
    }
    case DecodeCheck::MARKER:
      damaged.text =
          "The bytes after its signature are not those that every variable "
          "file has there.";
      return damaged;
    case DecodeCheck::ENTRY_HEADER:
      damaged.text =
          "Its entry header size is not one that a variable file has.";
      return damaged;
    case DecodeCheck::VARIABLE_DATA_LENGTH:
      // Without an expected figure from the decoder, this check breaks out to the too-short text
      // after the switch, as the payload-length check does.
      if (report.expected < 0) break;
      return disagreeing(file, report, FilePart::DATA_LENGTH,
                         FilePart::VARIABLE_DATA_LENGTH);
    case DecodeCheck::REPEATED_LENGTH:
      return disagreeing(file, report, FilePart::VARIABLE_DATA_LENGTH,
                         FilePart::VARIABLE_DATA_LENGTH_AGAIN);
    case DecodeCheck::PAYLOAD_LENGTH:
      if (report.expected < 0) break;
      return disagreeing(file, report, FilePart::VARIABLE_DATA_LENGTH,
                         FilePart::PAYLOAD_LENGTH);
    case DecodeCheck::CHECKSUM:
      damaged.text =
          "Its bytes do not add up to its checksum: some of them changed "
          "after the file was made.";
      return damaged;
    case DecodeCheck::CUT_SHORT: {
      Words text;
      text << "It ends after ";
      text.bytes(report.found);
      // An expected figure above zero means the decoder read the file's own lengths; otherwise the
      // file ended inside its fixed header.
      if (report.expected > 0) {
        text << ", where its own lengths call for ";
        text.number(report.expected);
      } else {
        text << ", inside the header that every variable file begins with";
      }
      text << ": the rest of it is missing.";
      return {"cut_short",
              "A file cut short",
              text.take(),
              "Download it again: the download, or the copy, did not finish.",
              false,
              {}};
    }
    // Nothing failed, or only the output was too small, so there is nothing to say about the file
    // itself.
    case DecodeCheck::OUTPUT_FULL:
    case DecodeCheck::NONE:
      return {};
  }
  // Reached by break, from the two length checks when the decoder gave no expected figure.
  damaged.text = "Its data-section length is too short for any variable.";
  return damaged;
}

Notice ready(const VariableHeader& header) {
  Words text;
  text << "It is ";
  a_type(text, header.type_id) << " for the TI-83 Plus, ";
  // The stored name is shown up to its first zero byte, quoted.
  text.quoted(name_text(header.name))
      << ", in a variable file as the calculator takes it.";
  return {"variable",
          "Ready for the calculator",
          text.take(),
          "Send it to a TI-83 Plus or TI-84 Plus (any model) as it is, with "
          "the link software. Its bytes alone (a .bin file) are only for "
          "editing them: the calculator does not take them.",
          false,
          {}};
}

}  // namespace

// Searches TYPE_NAMES in order; the first matching id wins.
const char* type_name(uint8_t type_id) {
  for (const TypeName& type : TYPE_NAMES) {
    if (type.id == type_id) return type.name;
  }
  return nullptr;
}

Notice identify(std::string_view file_name, std::span<const uint8_t> bytes) {
  const std::string extension = extension_of(file_name);
  // An empty file is caught before any signature test, since no prefix comparison could match it.
  if (bytes.empty()) {
    return held("empty", "An empty file",
                "It holds no bytes at all: no program, and no data.",
                "Look for the file again: a download that did not finish, or "
                "a file saved before anything was written to it, is empty.");
  }
  // The TI-83 Plus signature settles it: the answer is whatever variable_file_kind() says,
  // possibly no notice at all, and no later test runs.
  if (begins_with(bytes, FILE_SIGNATURE)) return variable_file_kind(bytes);
  for (const Model& model : OTHER_MODELS) {
    if (begins_with(bytes, model.signature)) {
      return other_model(model, false, extension);
    }
  }
  if (begins_with(bytes, FLASH_SIGNATURE)) return flash(extension);
  for (const Foreign& what : FOREIGN) {
    if (begins_with(bytes, what.signature)) return foreign(what);
  }
  // Past the signatures, the name decides. A .8x? name or another model's extension with text
  // inside means source; another model's name otherwise means that model's file; a .8x? name
  // without the signature means misnamed; any other file is taken as a raw binary.
  const Model* named = model_named(extension);
  const bool variable_name = of_family(extension, ".8x") || named != nullptr;
  if (variable_name && is_text(bytes)) return source(bytes, extension);
  if (named != nullptr) return other_model(*named, true, extension);
  if (variable_name) return misnamed(extension);
  return {};
}

Notice notice_for(std::string_view file_name, std::span<const uint8_t> input,
                  bool read, bool decoded, const VariableHeader& header,
                  const DecodeReport& report) {
  Notice notice = identify(file_name, input);
  // identify()'s notice wins in both directions; when wrapping, where read is false, a file it
  // does not identify gets no notice.
  if (notice.kind != nullptr || !read) return notice;
  // A file that was read gets ready() if it decoded, otherwise verdict() on the decoder's report.
  return decoded ? ready(header) : verdict(input, report);
}
