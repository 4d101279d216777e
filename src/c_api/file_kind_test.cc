// What a file is, and what a conversion says first: each kind from the name
// and the first bytes that make it, the verdicts on files that do not read,
// and every real file of the corpus as its manifest describes it.
#include "file_kind.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "byte_buffer.h"
#include "test_util.h"
#include "variable_file.h"
#include "variable_file_test_util.h"

namespace {

Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Writes the low 16 bits of value little-endian, low byte at offset and high byte at offset + 1.
// Higher bits are dropped.
void set_word(Bytes& file, size_t offset, uint32_t value) {
  file[offset] = static_cast<uint8_t>(value & 0xFF);
  file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

uint32_t word(const Bytes& file, size_t offset) {
  return file[offset] | static_cast<uint32_t>(file[offset + 1]) << 8;
}

// The checksum word of a file whose data section is `length` bytes.
void sum_again(Bytes& file) {
  // Offset 53 holds the data-section length D and the section starts at 55. The checksum is the
  // low 16 bits of the sum of bytes 55 through 54 + D, stored right after the section at 55 + D.
  const uint32_t length = word(file, 53);
  uint32_t sum = 0;
  for (size_t i = 55; i < 55 + length; ++i) sum += file[i];
  set_word(file, 55 + length, sum & 0xFFFF);
}

// A group file of these variables: their entries one after the other in
// one data section, as the link software writes them.
Bytes group_of(const std::vector<Bytes>& files) {
  // The first file's 55 header bytes open the group: signature, marker, comment and a data length
  // that is overwritten below. The list must not be empty, and every file must be at least 57
  // bytes long.
  Bytes file(files[0].begin(), files[0].begin() + 55);
  for (const Bytes& one : files) {
    // Each entry is one data section without its checksum, from offset 55 up to the file's last
    // two bytes.
    file.insert(file.end(), one.begin() + 55, one.end() - 2);
  }
  // D becomes the size of all entries together. The two zero bytes added next hold the checksum
  // once sum_again has summed the section.
  set_word(file, 53, static_cast<uint32_t>(file.size() - 55));
  file.resize(file.size() + 2);
  sum_again(file);
  return file;
}

// One case for identify(): a label for the trace, a file name and its bytes, and the kind of
// notice expected. A null kind means no notice is expected, and words lists what the notice's text
// must contain.
struct Identified {
  const char* what;
  std::string file_name;
  Bytes bytes;
  const char* kind;
  // Words that the notice's title or text must hold.
  std::vector<std::string> words;
};

TEST(FileKindTest, EachKindFromItsNameOrFirstBytes) {
  const Bytes program = encoded("HELLO", Bytes(30, 7));
  // The same 40 bytes follow each magic prefix below, so only the prefix sets those cases apart.
  const Bytes tail(40, 0x11);
  // Several cases share bytes or a name to show which one decides. The flash bytes get three
  // different texts by name (.8ek, .8xu, .bin). The zip is named .8xp. OLD.86P has no magic bytes,
  // so its name alone must give other_model. In the group, "p" (type 0x07) comes third, yet the
  // names expected are ARCADE, PONG and SHOOT, with "p" among the 2 more.
  const std::vector<Identified> cases = {
      {"a raw binary", "big65k.bin", Bytes{0xEF, 0x00, 0x41}, nullptr, {}},
      {"a program", "HELLO.8xp", program, nullptr, {}},
      {"an application variable",
       "DATA.8xv",
       encoded("DATA", Bytes(3, 1), TYPE_APPVAR),
       nullptr,
       {}},
      {"text under another name",
       "notes.txt",
       bytes_of("Disp 1\n"),
       nullptr,
       {}},
      {"an empty file", "GAME.8xp", {}, "empty", {"empty", "no bytes"}},
      {"a TI-83 file",
       "START.83p",
       bytes_of("**TI83**\x1A\n") + tail,
       "other_model",
       {"TI-83 (not the TI-83 Plus)", "**TI83**"}},
      {"a TI-73 file",
       "A.bin",
       bytes_of("**TI73**\x1A\n") + tail,
       "other_model",
       {"TI-73"}},
      {"a TI-82 file",
       "A.bin",
       bytes_of("**TI82**") + tail,
       "other_model",
       {"TI-82"}},
      {"a TI-85 file",
       "A.bin",
       bytes_of("**TI85**") + tail,
       "other_model",
       {"TI-85"}},
      {"a TI-86 file",
       "A.bin",
       bytes_of("**TI86**") + tail,
       "other_model",
       {"TI-86"}},
      {"a TI-89 file",
       "A.89p",
       bytes_of("**TI89**") + tail,
       "other_model",
       {"TI-89"}},
      {"a TI-92 Plus file",
       "A.9xp",
       bytes_of("**TI92P*") + tail,
       "other_model",
       {"TI-92 Plus"}},
      {"another model's name alone",
       "OLD.86P",
       Bytes{0x01, 0xFE, 0x00},
       "other_model",
       {"\".86p\"", "TI-86"}},
      {"a flash application",
       "CABRI.8ek",
       bytes_of("**TIFL**") + tail,
       "flash",
       {"A flash application", "**TIFL**"}},
      {"an operating system",
       "OS.8xu",
       bytes_of("**TIFL**") + tail,
       "flash",
       {"An operating system"}},
      {"a flash file of no known name",
       "A.bin",
       bytes_of("**TIFL**") + tail,
       "flash",
       {"flash application or operating system"}},
      {"a zip",
       "games.8xp",
       bytes_of("PK\x03\x04") + tail,
       "archive",
       {"zip", "Unzip"}},
      {"an empty zip",
       "none.zip",
       bytes_of("PK\x05\x06") + tail,
       "archive",
       {"zip"}},
      {"a PNG",
       "screen.png",
       bytes_of("\x89PNG\r\n\x1A\n") + tail,
       "image",
       {"PNG"}},
      {"a JPEG",
       "photo.bin",
       Bytes{0xFF, 0xD8, 0xFF, 0xE0} + tail,
       "image",
       {"JPEG"}},
      {"a GIF", "a.gif", bytes_of("GIF89a") + tail, "image", {"GIF"}},
      {"an older GIF", "a.gif", bytes_of("GIF87a") + tail, "image", {"GIF"}},
      {"a PDF",
       "listing.pdf",
       bytes_of("%PDF-1.4\n") + tail,
       "document",
       {"PDF"}},
      {"a program's source",
       "QUAD.8xp",
       bytes_of(":ClrHome\n:Disp \"HI\"\n"),
       "source",
       {"(.8xp)", "begins \u201c:ClrHome\u201d.", "tokens"}},
      {"a source after a blank line, with a byte order mark",
       "LSQ.8XP",
       bytes_of("\xEF\xBB\xBF\r\nInput \"LIST\xE2\x86\x92\",L1\n"),
       "source",
       {"begins \u201cInput \"LIST\xE2\x86\x92\",L1\u201d."}},
      {"a long first line, cut after a word",
       "LONG.8xp",
       bytes_of("Disp \"A long line that goes on and on\"\n"),
       "source",
       {"\u201cDisp \"A long line that goes on\u2026\u201d"}},
      {"a source named as another model's",
       "PROG.83p",
       bytes_of("Disp 1\n"),
       "source",
       {"(.83p)"}},
      {"a binary named like a variable file",
       "PROG.8xp",
       Bytes{0x00, 0xC9, 0x01},
       "misnamed",
       {"\".8xp\"", "**TI83F*"}},
      {"a picture",
       "PIC1.8xi",
       encoded("PIC", Bytes(756, 0), 0x07),
       "other_type",
       {"A TI-83 Plus picture, not a program", "type 7"}},
      {"a list",
       "L1.8xl",
       encoded("L", Bytes(10, 0), 0x01),
       "other_type",
       {"A TI-83 Plus list"}},
      {"a type without a name here",
       "X.8xz",
       encoded("X", Bytes(1, 0), 0x33),
       "other_type",
       {"a variable of type 51"}},
      {"a group",
       "GAMES.8xg",
       group_of({encoded("ARCADE", Bytes(20, 1)), encoded("PONG", Bytes(9, 2)),
                 encoded("p", Bytes(5, 3), 0x07), encoded("SHOOT", Bytes(1, 4)),
                 encoded("TARGET", Bytes(2, 5))}),
       "group",
       {"A group of 5 variables", "(ARCADE, PONG, SHOOT and 2 more)",
        "all 5 of them"}},
  };
  for (const Identified& c : cases) {
    SCOPED_TRACE(c.what);
    const Notice notice = identify(c.file_name, c.bytes);
    // A null expected kind means identify() must let the file through with no notice. On failure,
    // the kind it gave is printed.
    if (c.kind == nullptr) {
      EXPECT_EQ(notice.kind, nullptr) << notice.kind;
      continue;
    }
    // ASSERT_NE returns from the whole test, so a null kind here also leaves every later case
    // unchecked.
    ASSERT_NE(notice.kind, nullptr);
    EXPECT_STREQ(notice.kind, c.kind);
    // Every kind this test expects holds the file back, while the decoder verdicts further on
    // expect hold to be false.
    EXPECT_TRUE(notice.hold);
    EXPECT_NE(notice.title, "");
    EXPECT_NE(notice.next, "");
    // Joining title, text and next step with newlines lets a word be found in any of them, but not
    // across two of them.
    const std::string said =
        notice.title + "\n" + notice.text + "\n" + notice.next;
    for (const std::string& word : c.words) {
      EXPECT_NE(said.find(word), std::string::npos) << word << " in " << said;
    }
  }
}

// What the decoder made of a file: the header and the report.
struct Decoded {
  // The report is reset by decode_variable_file(), so it describes only this decode. The header
  // keeps whatever fields were read before a check failed.
  bool ok;
  VariableHeader header;
  DecodeReport report;
};

Decoded decode(const Bytes& file) {
  ByteBuffer input(BUFFER_CAPACITY);
  fill(input, file);
  ByteBuffer output(BUFFER_CAPACITY);
  Decoded decoded{};
  decoded.ok =
      decode_variable_file(decoded.header, input, output, decoded.report);
  return decoded;
}

// notice_for() gets true as its third argument for every file here. The wrapping case in the next
// test passes false.
Notice read_notice(const std::string& file_name, const Bytes& file) {
  const Decoded decoded = decode(file);
  return notice_for(file_name, file, true, decoded.ok, decoded.header,
                    decoded.report);
}

TEST(FileKindTest, AVariableFileThatReadsIsReadyAsItIs) {
  // The expected text quotes "GUESS_1" with its underscore, so the name must come back as written
  // after encoding and decoding.
  const Notice notice =
      read_notice("GUESS.8xp", encoded("GUESS_1", Bytes(10, 3), TYPE_PROGRAM));
  ASSERT_NE(notice.kind, nullptr);
  EXPECT_STREQ(notice.kind, "variable");
  EXPECT_FALSE(notice.hold);
  EXPECT_EQ(notice.text,
            "It is a program for the TI-83 Plus, \"GUESS_1\", in a variable "
            "file as the calculator takes it.");
  EXPECT_NE(notice.next.find("TI-84 Plus"), std::string::npos);
  EXPECT_NE(notice.next.find(".bin"), std::string::npos);
  // Wrapped, a file says nothing first: it is a raw binary.
  const Decoded decoded = decode(Bytes{});
  // The header and report from an empty decode only fill the arguments. With false and a .bin
  // name, even the bytes 01 02 get no notice.
  EXPECT_EQ(notice_for("GUESS.bin", Bytes{1, 2}, false, false, decoded.header,
                       decoded.report)
                .kind,
            nullptr);
  // A file held back says so in either direction.
  EXPECT_STREQ(read_notice("E.8xp", {}).kind, "empty");
}

// One file the decoder refuses: the kind and exact text expected, and the length fields the notice
// must mark, in order. Each mark says whether that length fits the file, and is std::nullopt in
// the case where neither length fits.
struct Verdict {
  const char* what;
  std::string file_name;
  Bytes file;
  const char* kind;
  std::string text;
  std::vector<Notice::Mark> marked;
};

TEST(FileKindTest, AFileThatDoesNotReadGetsAVerdictAndANextStep) {
  // good is 176 bytes long: 55 header bytes, then a 119-byte data section with D at 53, L = 102 at
  // 57, L again at 70, the payload length 100 at 72, and 100 payload bytes, then the checksum at
  // 174.
  const Bytes good = encoded("A", Bytes(100, 9));
  // Each changed file keeps good's checksum. The decoder checks every length before the sum, so
  // these files fail on the length that was written.
  const auto changed = [&](size_t offset, uint32_t value) {
    Bytes file = good;
    set_word(file, offset, value);
    return file;
  };
  Bytes checksum = good;
  // Flips the low bit of the last byte, the checksum's high byte. The stored word is then 256 away
  // from the sum, while every length still fits.
  checksum.back() ^= 1;
  // D = 200 plus three more bytes. A 179-byte file calls for D = 179 - 57 = 122, and L = 102 calls
  // for 119, so neither length fits.
  Bytes trailing = changed(53, 200) + Bytes(3, 0);
  // The numbers in the texts follow from 176 bytes: the data section must be 176 - 57 = 119 bytes,
  // L must be 119 - 17 = 102, and the payload 102 - 2 = 100. A file cut at 100 bytes still holds
  // D, so its text can give 176. One cut at 20 bytes ends before D at offset 53, so it cannot.
  const std::vector<Verdict> cases = {
      {"bytes that are no variable file",
       "A.bin",
       Bytes(100, 0),
       "not_variable",
       "It does not begin with \"**TI83F*\", as every TI-83 Plus variable "
       "file does: there is nothing in it to extract.",
       {}},
      {"a checksum off by one",
       "A.8xp",
       checksum,
       "damaged",
       "Its bytes do not add up to its checksum: some of them changed after "
       "the file was made.",
       {}},
      {"a file cut short",
       "A.8xp",
       Bytes(good.begin(), good.begin() + 100),
       "cut_short",
       "It ends after 100 bytes, where its own lengths call for 176: the "
       "rest of it is missing.",
       {}},
      {"a file cut inside its header",
       "A.8xp",
       Bytes(good.begin(), good.begin() + 20),
       "cut_short",
       "It ends after 20 bytes, inside the header that every variable file "
       "begins with: the rest of it is missing.",
       {}},
      {"a wrong marker",
       "A.8xp",
       changed(8, 0x0B1A),
       "damaged",
       "The bytes after its signature are not those that every variable file "
       "has there.",
       {}},
      {"a data-section length changed (offset 53)",
       "A.8xp",
       changed(53, 150),
       "damaged",
       "Two of its lengths disagree. The data-section length (offset 53) says "
       "150, but the file's 176 bytes call for 119; the variable data length, "
       "102, fits them.",
       {{FilePart::DATA_LENGTH, false},
        {FilePart::VARIABLE_DATA_LENGTH, true}}},
      {"a variable data length changed",
       "A.8xp",
       changed(57, 7),
       "damaged",
       "Two of its lengths disagree. The variable data length (offset 57) "
       "says 7, but the file's 176 bytes call for 102; the data-section "
       "length, 119, fits them.",
       {{FilePart::DATA_LENGTH, true},
        {FilePart::VARIABLE_DATA_LENGTH, false}}},
      {"the repeated length changed",
       "A.8xp",
       changed(70, 300),
       "damaged",
       "Two of its lengths disagree. The variable data length, again (offset "
       "70) says 300, but the file's 176 bytes call for 102; the variable "
       "data length, 102, fits them.",
       {{FilePart::VARIABLE_DATA_LENGTH, true},
        {FilePart::VARIABLE_DATA_LENGTH_AGAIN, false}}},
      {"the payload length changed",
       "A.8xp",
       changed(72, 99),
       "damaged",
       "Two of its lengths disagree. The payload length (offset 72) says 99, "
       "but the file's 176 bytes call for 100; the variable data length, "
       "102, fits them.",
       {{FilePart::VARIABLE_DATA_LENGTH, true},
        {FilePart::PAYLOAD_LENGTH, false}}},
      {"lengths of which neither fits",
       "A.8xp",
       trailing,
       "damaged",
       "Two of its lengths disagree. The data-section length says 200 and "
       "the variable data length says 102, and neither fits the file's 179 "
       "bytes.",
       {{FilePart::DATA_LENGTH, std::nullopt},
        {FilePart::VARIABLE_DATA_LENGTH, std::nullopt}}},
  };
  for (const Verdict& c : cases) {
    SCOPED_TRACE(c.what);
    const Notice notice = read_notice(c.file_name, c.file);
    ASSERT_NE(notice.kind, nullptr);
    EXPECT_STREQ(notice.kind, c.kind);
    EXPECT_FALSE(notice.hold);
    EXPECT_EQ(notice.text, c.text);
    EXPECT_NE(notice.title, "");
    EXPECT_NE(notice.next, "");
    // The counts must match before the loop indexes both lists, and the marks must come in the
    // order listed.
    ASSERT_EQ(notice.marked.size(), c.marked.size());
    for (size_t i = 0; i < c.marked.size(); ++i) {
      EXPECT_EQ(notice.marked[i].part, c.marked[i].part) << i;
      EXPECT_EQ(notice.marked[i].fits, c.marked[i].fits) << i;
    }
  }
}

#ifdef WRAP8X_CORPUS_DIR
// Every real file, as its manifest describes it: a file of another model, a
// source or an empty file by what it begins with, a group by its count of
// variables, another type by its type, and every other one ready or
// damaged.
TEST(FileKindTest, RealFilesAsTheirManifestSays) {
  const auto rows = read_manifest(WRAP8X_CORPUS_DIR);
  // Without a corpus at that directory, the test is skipped rather than failed.
  if (rows.empty()) GTEST_SKIP() << "no corpus at " << WRAP8X_CORPUS_DIR;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at("file"));
    const Bytes file = read_file(row.at("path"));
    const Notice notice = read_notice(row.at("file"), file);
    ASSERT_NE(notice.kind, nullptr);
    const std::string kind = notice.kind;
    const std::string notes = row.at("notes");
    // A row without the variable-file signature expects source, or empty for a zero-byte file. It
    // expects other_model wherever its notes say "other signature", even for an empty file, since
    // that check comes last.
    if (row.at("signature_ok") != "yes") {
      const char* expected = "source";
      if (file.empty()) expected = "empty";
      if (notes.find("other signature") != std::string::npos) {
        expected = "other_model";
      }
      EXPECT_EQ(kind, expected) << notes;
    } else if (row.at("n_variables") != "1") {
      EXPECT_EQ(kind, "group");
      EXPECT_NE(notice.title.find(row.at("n_variables")), std::string::npos);
    } else if (!std::set<std::string>{"5", "6", "21"}.count(row.at("type"))) {
      EXPECT_EQ(kind, "other_type");
    } else {
      EXPECT_EQ(kind, row.at("checksum_ok") == "yes" ? "variable" : "damaged");
    }
  }
}
#endif

}  // namespace
