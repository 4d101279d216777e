/*
 * Exercises the variable file encoder and decoder against the layout in variable_file.h. The
 * encoder tests build files through the encode helper and compare bytes at the layout's offsets,
 * with lengths and checksums worked out by hand. The decoder tests build files with Fixture, an
 * otherwise valid file in which one field can be changed, and run them through decode(). decode()
 * calls both decoder overloads and requires the same outcome from each, and parts_of() turns a
 * report's parts into text for comparison. A round trip over several headers and payload sizes,
 * and a corpus of published files, finish the suite.
 */
#include "variable_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "case_table.h"
#include "test_util.h"
#include "variable_file_test_util.h"

namespace {

// Copies `size` bytes starting at `offset`. Nothing here checks the range, so the caller must keep
// it inside `bytes`.
Bytes slice(const Bytes& bytes, size_t offset, size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Each char becomes one byte and no terminator is added, which matches the fixed-size text fields.
Bytes text_bytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(EncodeVariableFileTest, EmptyPayloadGivesTheWholeMinimalFile) {
  bool ok = false;
  const Bytes file = encode(make_header("A"), {}, &ok);
  EXPECT_TRUE(ok);
  Bytes expected = text_bytes("**TI83F*");
  expected.insert(expected.end(), {0x1A, 0x0A, 0x00});
  expected.insert(expected.end(), 42, ' ');
  // The data section worked out by hand: D = 0 + 19 = 0x13. Every byte apart from H, both L words,
  // the type and the name's "A" is zero, so the checksum is 13 + 2 + 6 + 0x41 + 2 = 88 = 0x58.
  expected.insert(expected.end(),
                  {0x13, 0x00,                                // D
                   0x0D, 0x00, 0x02, 0x00, 0x06,              // H, L, type
                   0x41, 0,    0,    0,    0,    0,    0, 0,  // name
                   0x00, 0x00, 0x02, 0x00, 0x00, 0x00,        // ver, flag, L, N
                   0x58, 0x00});                              // checksum
  EXPECT_EQ(file, expected);
}

TEST(EncodeVariableFileTest, ChecksumAddsBytesAsUnsignedValues) {
  const Bytes file = encode(make_header("A"), {0xFF});
  // One payload byte gives a file of 1 + 76 bytes, with the checksum at 74 + 1 = 75.
  ASSERT_EQ(file.size(), 77U);
  EXPECT_EQ(slice(file, 55, 20),
            (Bytes{0x0D, 0x00, 0x03, 0x00, 0x06, 0x41, 0,    0,    0,   0, 0,
                   0,    0,    0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0xFF}));
  // The sum is 13 + 3 + 6 + 65 + 3 + 1 + 255 = 346 = 0x015A. If 0xFF were added as a signed -1,
  // the sum would be 90, so 5A 01 shows that each byte counts as 0..255.
  EXPECT_EQ(slice(file, 75, 2), (Bytes{0x5A, 0x01}));  // 346
}

TEST(EncodeVariableFileTest, LengthsFollowThePayload) {
  const Bytes payload = counting_bytes(300);
  const Bytes file = encode(make_header("A"), payload);
  // 300 + 76 = 376 bytes. D is 300 + 19 = 319 = 0x013F, stored low byte first.
  ASSERT_EQ(file.size(), 376U);
  EXPECT_EQ(slice(file, 53, 2), (Bytes{0x3F, 0x01}));  // D = 319
  EXPECT_EQ(slice(file, 57, 2), (Bytes{0x2E, 0x01}));  // N + 2 = 302
  EXPECT_EQ(slice(file, 70, 2), (Bytes{0x2E, 0x01}));
  EXPECT_EQ(slice(file, 72, 2), (Bytes{0x2C, 0x01}));  // N = 300
  EXPECT_EQ(slice(file, 74, 300), payload);
  uint32_t sum = 0;
  // The data section runs from 55 up to, but not including, 55 + 319 = 374, and the checksum word
  // follows at 374.
  for (size_t i = 55; i < 374; ++i) sum += file[i];
  EXPECT_EQ(file[374] | file[375] << 8, static_cast<int>(sum & 0xFFFF));
}

TEST(EncodeVariableFileTest, CommentIsPaddedWithSpacesNeverTerminated) {
  const std::string c41(41, 'c');
  const std::string c42 = std::string(41, 'd') + "_";
  struct Case {
    std::string comment;
    std::string expected;
  };
  // An empty comment becomes 42 spaces, and 41 characters get a single space. 42 characters fill
  // the field with no space after them, which shows that no terminator is written.
  const Case cases[] = {
      {"", std::string(42, ' ')},
      {"hi", "hi" + std::string(40, ' ')},
      {c41, c41 + " "},
      {c42, c42},  // fills the field: no space, and "_" stays as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    const Bytes file = encode(make_header("A", c.comment), {});
    EXPECT_EQ(slice(file, 11, 42), text_bytes(c.expected));
  }
}

TEST(EncodeVariableFileTest, NameIsZeroPaddedWithUnderscoreAsBracket) {
  struct Case {
    std::string name;
    Bytes expected;
  };
  // "AB_C" gets four zero bytes of padding and its "_" stored as 0x5B. The eight-character name
  // fills the field, and each of its "_" is converted.
  const Case cases[] = {
      {"AB_C", {0x41, 0x42, 0x5B, 0x43, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a_b_c_d_", {0x61, 0x5B, 0x62, 0x5B, 0x63, 0x5B, 0x64, 0x5B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariableHeader header = make_header(c.name);
    // The input stays empty, so the payload has length zero and only the header fields vary.
    ByteBuffer input(16);
    ByteBuffer output(BUFFER_CAPACITY);
    ASSERT_TRUE(encode_variable_file(header, input, output));
    const Bytes file(output.data(), output.data() + output.length());
    EXPECT_EQ(slice(file, 60, 8), c.expected);
    // The header is normalized in place, as written.
    EXPECT_EQ(Bytes(header.name.begin(), header.name.end()), c.expected);
  }
}

TEST(EncodeVariableFileTest, WritesTypeVersionFlagAndHeaderSizeAsGiven) {
  VariableHeader header = make_header("A");
  header.type_id = TYPE_APPVAR;
  header.version = 255;
  header.archived = 1;
  // An archived value of 1 sets the flag's 0x80 bit.
  Bytes file = encode(header, {});
  EXPECT_EQ(file[59], TYPE_APPVAR);
  EXPECT_EQ(file[68], 0xFF);
  EXPECT_EQ(file[69], 0x80);

  header.archived = 7;  // any nonzero value means archived
  header.type_id = 4;   // unchecked
  // H is written as 11, as given. The flag still lies at offset 69, so the encoder keeps the long
  // layout whatever H declares.
  header.header_size = 11;
  file = encode(header, {});
  EXPECT_EQ(file[69], 0x80);
  EXPECT_EQ(file[59], 4);
  EXPECT_EQ(slice(file, 55, 2), (Bytes{0x0B, 0x00}));
}

TEST(EncodeVariableFileTest, LargestPayloadFillsTheBufferExactly) {
  bool ok = false;
  // MAX_PAYLOAD + 76 fills BUFFER_CAPACITY, the 65536 bytes asserted below. D = 65460 + 19 = 65479
  // = 0xFFC7.
  const Bytes payload = counting_bytes(MAX_PAYLOAD, 1);
  const Bytes file = encode(make_header("BIG"), payload, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(file.size(), 65536U);
  EXPECT_EQ(slice(file, 53, 2), (Bytes{0xC7, 0xFF}));  // D = 65479
  EXPECT_EQ(slice(file, 74, MAX_PAYLOAD), payload);

  // A payload one byte longer does not fit in the output, so `ok` comes back false.
  encode(make_header("BIG"), counting_bytes(MAX_PAYLOAD + 1), &ok);
  EXPECT_FALSE(ok);
}

TEST(EncodeVariableFileTest, PayloadTooLargeForTheLengthWordFails) {
  // With a roomier output the 16-bit data-section length is what refuses.
  VariableHeader header = make_header("A");
  ByteBuffer input(70000);
  // 65517 + 19 = 65536 overflows the 16-bit D word. The 65593-byte file would fit in the
  // 140000-byte output, so the length alone causes the refusal.
  const Bytes payload = counting_bytes(65517);
  input.append_bytes(payload.data(), 65517);
  ByteBuffer output(140000);
  EXPECT_FALSE(encode_variable_file(header, input, output));

  // 65516 + 19 gives the largest value a 16-bit word holds, so this payload is accepted.
  ByteBuffer smaller(70000);
  smaller.append_bytes(payload.data(), 65516);  // D = 65535
  ByteBuffer output2(140000);
  EXPECT_TRUE(encode_variable_file(header, smaller, output2));
}

}  // namespace

namespace {

// The outcome of one decode. `report` stays at its defaults for the overload that takes no report.
struct Decoded {
  bool ok = false;
  VariableHeader header;
  Bytes payload;
  DecodeReport report;
};

// Decodes `file` both with a report and without one, which must agree in
// every way.
Decoded decode(const Bytes& file, uint32_t output_capacity = BUFFER_CAPACITY) {
  const auto size = static_cast<uint32_t>(file.size());
  Decoded decoded;
  Decoded plain;
  for (Decoded* d : {&decoded, &plain}) {
    // Each overload gets its own fresh buffers, so neither one sees what the other read or wrote.
    ByteBuffer input(std::max<uint32_t>(size, 1));
    input.append_bytes(file.data(), size);
    ByteBuffer output(output_capacity);
    d->ok = d == &decoded
                ? decode_variable_file(d->header, input, output, d->report)
                : decode_variable_file(d->header, input, output);
    d->payload.assign(output.data(), output.data() + output.length());
  }
  EXPECT_EQ(decoded.ok, plain.ok);
  EXPECT_EQ(decoded.payload, plain.payload);
  EXPECT_EQ(decoded.header.comment, plain.header.comment);
  EXPECT_EQ(decoded.header.name, plain.header.name);
  EXPECT_EQ(decoded.header.type_id, plain.header.type_id);
  EXPECT_EQ(decoded.header.version, plain.header.version);
  EXPECT_EQ(decoded.header.archived, plain.header.archived);
  // `failed` must be NONE exactly when decoding succeeds.
  EXPECT_EQ(decoded.ok, decoded.report.failed == DecodeCheck::NONE);
  return decoded;
}

// The parts of a report as "name@offset+size" (with "/present" for a part
// the file does not hold whole), one after the other.
std::string parts_of(const DecodeReport& report) {
  // Indexed by the FilePart value, so these 14 names must follow the enum's order.
  static const char* const names[] = {
      "signature", "marker",  "comment", "D",  "H", "L",       "type",
      "name",      "version", "flag",    "L2", "P", "payload", "checksum"};
  std::string text;
  for (const DecodeReport::Part& part : report.parts) {
    if (!text.empty()) text += " ";
    text.append(names[static_cast<int>(part.part)]).append("@");
    text.append(std::to_string(part.offset)).append("+");
    text.append(std::to_string(part.size));
    // A `present` count below `size` marks a part that the file cuts off.
    if (part.present != part.size) {
      text.append("/").append(std::to_string(part.present));
    }
  }
  return text;
}

// The sum of a file's data section, as the checksum should be.
int64_t data_section_sum(const Bytes& file) {
  // Takes D from the file rather than from the file's length, so the sum covers the declared data
  // section.
  const uint32_t d = file[53] | static_cast<uint32_t>(file[54]) << 8;
  uint32_t sum = 0;
  for (size_t i = 55; i < 55 + d; ++i) sum += file[i];
  return sum & 0xFFFF;
}

// Low byte first, like every word of the layout.
void append_word(Bytes& bytes, uint32_t word) {
  bytes.push_back(static_cast<uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
}

// A hand-made variable file, valid unless a field is changed. Lengths left at
// -1 follow the payload and the layout.
struct Fixture {
  // Readers check only the first two marker bytes, so any value may go here.
  uint8_t marker3 = 0x00;
  // For d, l, l2 and p, the default -1 means derived: D is the size of the built data section, L
  // and L2 are N + 2, and P is N.
  int d = -1;
  uint32_t h = 13;
  int l = -1;
  int l2 = -1;
  int p = -1;
  uint8_t type = TYPE_PROTECTED_PROGRAM;
  // The stored form, with "[" in place of "_", so a decoded name reads "AB_C".
  Bytes name = {'A', 'B', '[', 'C', 0, 0, 0, 0};
  // False drops the version and flag bytes; `h` has to be set on its own to match.
  bool version_and_flag = true;
  uint8_t version = 3;
  // 0x80 decodes as archived 1.
  uint8_t flag = 0x80;
  Bytes payload = {1, 2, 0xFF};
  // Added to the correct sum before masking to 16 bits. A delta of -1 on a sum of 0 therefore
  // stores 0xFFFF.
  int checksum_delta = 0;

  // The data section is built first, so a default D can be its actual size and the checksum its
  // actual sum. The default 3-byte payload gives D = 22 = 3 + 19 and L = 5.
  Bytes bytes() const {
    const int n = static_cast<int>(payload.size());
    Bytes data;
    append_word(data, h);
    append_word(data, static_cast<uint32_t>(l >= 0 ? l : n + 2));
    data.push_back(type);
    data.insert(data.end(), name.begin(), name.end());
    if (version_and_flag) data.insert(data.end(), {version, flag});
    append_word(data, static_cast<uint32_t>(l2 >= 0 ? l2 : n + 2));
    append_word(data, static_cast<uint32_t>(p >= 0 ? p : n));
    data.insert(data.end(), payload.begin(), payload.end());

    Bytes file = text_bytes("**TI83F*");
    file.insert(file.end(), {0x1A, 0x0A, marker3});
    const Bytes comment = text_bytes("a comment");
    file.insert(file.end(), comment.begin(), comment.end());
    file.insert(file.end(), COMMENT_SIZE - comment.size(), ' ');
    append_word(file, static_cast<uint32_t>(
                          d >= 0 ? d : static_cast<int>(data.size())));
    file.insert(file.end(), data.begin(), data.end());
    uint32_t sum = 0;
    for (uint8_t b : data) sum += b;
    append_word(file, (sum + static_cast<uint32_t>(checksum_delta)) & 0xFFFF);
    return file;
  }
};

TEST(DecodeVariableFileTest, ReadsEveryFieldOfAValidFile) {
  const Decoded decoded = decode(Fixture{}.bytes());
  ASSERT_TRUE(decoded.ok);
  // Every part where the layout puts it, and nothing after the checksum.
  EXPECT_EQ(parts_of(decoded.report),
            "signature@0+8 marker@8+3 comment@11+42 D@53+2 H@55+2 L@57+2 "
            "type@59+1 name@60+8 version@68+1 flag@69+1 L2@70+2 P@72+2 "
            "payload@74+3 checksum@77+2");
  EXPECT_EQ(decoded.report.trailing, 0U);
  EXPECT_EQ(decoded.payload, (Bytes{1, 2, 0xFF}));
  EXPECT_EQ(
      std::string(decoded.header.comment.begin(), decoded.header.comment.end()),
      "a comment" + std::string(33, ' '));
  EXPECT_EQ(decoded.header.header_size, 13);
  EXPECT_EQ(decoded.header.type_id, TYPE_PROTECTED_PROGRAM);
  EXPECT_EQ(Bytes(decoded.header.name.begin(), decoded.header.name.end()),
            (Bytes{'A', 'B', '_', 'C', 0, 0, 0, 0}));
  EXPECT_EQ(decoded.header.version, 3);
  // The fixture's flag 0x80 comes back as archived 1.
  EXPECT_EQ(decoded.header.archived, 1);
}

TEST(DecodeVariableFileTest, AcceptsAnyThirdMarkerByteButNotTheFirstTwo) {
  // Only the third marker byte varies here, and every one of these files decodes.
  for (int third : {0x00, 0x0A, 0x0F, 0x13}) {
    SCOPED_TRACE(third);
    Fixture fixture;
    fixture.marker3 = static_cast<uint8_t>(third);
    const Decoded decoded = decode(fixture.bytes());
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.payload, fixture.payload);
  }
  for (size_t offset : {size_t{8}, size_t{9}}) {
    SCOPED_TRACE(offset);
    Bytes file = Fixture{}.bytes();
    // Zeroing the first or the second marker byte fails the MARKER check, and the report stops at
    // the marker.
    file[offset] = 0x00;
    const Decoded decoded = decode(file);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.report.failed, DecodeCheck::MARKER);
    EXPECT_EQ(parts_of(decoded.report), "signature@0+8 marker@8+3");
    // Seen as wrong even where the file ends inside the marker.
    file.resize(offset + 1);
    EXPECT_EQ(decode(file).report.failed, DecodeCheck::MARKER);
  }
}

// Each case with the check that fails and the values it compares: what the
// file holds and what the check wanted (for the checksum, the sum of the
// data section, computed here).
TEST(DecodeVariableFileTest, RejectsWrongSignaturesLengthsAndChecksums) {
  constexpr int64_t SUM = -1;
  struct Case {
    const char* what;
    Fixture fixture;
    DecodeCheck check;
    int64_t found;
    int64_t expected;
  };
  auto with = [](auto change) {
    Fixture fixture;
    change(fixture);
    return fixture;
  };
  using enum DecodeCheck;
  // With the default fixture N = 3 and D = 22, so the checks want L = D - 17 = 5, L2 equal to L,
  // and P = D - 19 = 3. D of 23 raises the wanted L to 6 and D of 21 lowers it to 4, while the
  // file still holds 5. In the short layout declared as 13, D is 20, so L must be 20 - 17 = 3, but
  // the file holds 5.
  const Case cases[] = {
      {"H of 12", with([](Fixture& f) { f.h = 12; }), ENTRY_HEADER, 12, 13},
      {"H of 0", with([](Fixture& f) { f.h = 0; }), ENTRY_HEADER, 0, 13},
      {"D one too large", with([](Fixture& f) { f.d = 23; }),
       VARIABLE_DATA_LENGTH, 5, 6},
      {"D one too small", with([](Fixture& f) { f.d = 21; }),
       VARIABLE_DATA_LENGTH, 5, 4},
      {"L wrong", with([](Fixture& f) { f.l = 4; }), VARIABLE_DATA_LENGTH, 4,
       5},
      {"L2 wrong", with([](Fixture& f) { f.l2 = 6; }), REPEATED_LENGTH, 6, 5},
      {"P wrong", with([](Fixture& f) { f.p = 2; }), PAYLOAD_LENGTH, 2, 3},
      {"checksum + 1", with([](Fixture& f) { f.checksum_delta = 1; }), CHECKSUM,
       SUM + 1, SUM},
      {"checksum - 1", with([](Fixture& f) { f.checksum_delta = -1; }),
       CHECKSUM, SUM - 1, SUM},
      // D below 17 fails the first length check whatever follows.
      {"D of 16", with([](Fixture& f) {
         // D - 17 = -1, and 0xFFFF is what -1 becomes in 16 bits. Because the wanted value is
         // signed, this L still fails.
         f.d = 16;
         f.l = 0xFFFF;
       }),
       VARIABLE_DATA_LENGTH, 0xFFFF, -1},
      // D of 18 with both variable data lengths 1 passes both of their
      // checks; D - 19 is negative and no payload length matches it.
      {"D of 18", with([](Fixture& f) {
         // L = 18 - 17 = 1 matches, and L2 matches it. The wanted payload length is 18 - 19 = -1,
         // so even 0xFFFF does not match.
         f.d = 18;
         f.l = 1;
         f.l2 = 1;
         f.p = 0xFFFF;
         f.payload = {};
       }),
       PAYLOAD_LENGTH, 0xFFFF, -1},
      {"short layout declared as 13",
       with([](Fixture& f) { f.version_and_flag = false; }),
       VARIABLE_DATA_LENGTH, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = c.fixture.bytes();
    const Decoded decoded = decode(file);
    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.report.failed, c.check);
    // The sum of the declared data section of this particular file.
    const int64_t sum = data_section_sum(file);
    EXPECT_EQ(decoded.report.found,
              c.check == CHECKSUM ? (sum + c.found - SUM) & 0xFFFF : c.found);
    EXPECT_EQ(decoded.report.expected, c.check == CHECKSUM ? sum : c.expected);
    // The report ends with the part that failed the check.
    ASSERT_FALSE(decoded.report.parts.empty());
    const FilePart last = decoded.report.parts.back().part;
    // Maps each check to the part it reads. CHECKSUM is the only remaining check in these cases.
    const FilePart failed_on =
        c.check == ENTRY_HEADER           ? FilePart::ENTRY_HEADER
        : c.check == VARIABLE_DATA_LENGTH ? FilePart::VARIABLE_DATA_LENGTH
        : c.check == REPEATED_LENGTH      ? FilePart::VARIABLE_DATA_LENGTH_AGAIN
        : c.check == PAYLOAD_LENGTH       ? FilePart::PAYLOAD_LENGTH
                                          : FilePart::CHECKSUM;
    EXPECT_EQ(last, failed_on);
  }
  Bytes file = Fixture{}.bytes();
  // One wrong signature byte, so the report holds only the signature part.
  file[3] = 'X';
  const Decoded decoded = decode(file);
  EXPECT_FALSE(decoded.ok);
  EXPECT_EQ(decoded.report.failed, DecodeCheck::SIGNATURE);
  EXPECT_EQ(parts_of(decoded.report), "signature@0+8");
  // A file too short for the signature that is wrong already says so.
  EXPECT_EQ(decode(Bytes{'*', '*', 'X'}).report.failed, DecodeCheck::SIGNATURE);
  EXPECT_EQ(decode(text_bytes("HELLO")).report.failed, DecodeCheck::SIGNATURE);
}

TEST(DecodeVariableFileTest, APayloadThatDoesNotFitInTheOutputFails) {
  // An output capacity of 2 cannot hold the 3-byte payload, and `found` reports the payload
  // length.
  const Decoded decoded = decode(Fixture{}.bytes(), 2);
  EXPECT_FALSE(decoded.ok);
  EXPECT_EQ(decoded.report.failed, DecodeCheck::OUTPUT_FULL);
  EXPECT_EQ(decoded.report.found, 3);
}

// Both layouts, cut anywhere, the checksum's last byte included.
TEST(DecodeVariableFileTest, EveryCutShortFileFails) {
  // The short layout: H = 11 and no version or flag bytes.
  Fixture short_entry;
  short_entry.h = 11;
  short_entry.version_and_flag = false;
  for (const Fixture& fixture : {Fixture{}, short_entry}) {
    const Bytes file = fixture.bytes();
    ASSERT_TRUE(decode(file).ok);
    // Every cut length from 0 up to one byte short of the whole file.
    for (size_t size = 0; size < file.size(); ++size) {
      SCOPED_TRACE(testing::Message()
                   << "H " << fixture.h << ", cut to " << size);
      const Decoded decoded = decode(Bytes(
          file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)));
      EXPECT_FALSE(decoded.ok);
      const DecodeReport& report = decoded.report;
      EXPECT_EQ(report.failed, DecodeCheck::CUT_SHORT);
      EXPECT_EQ(report.found, static_cast<int64_t>(size));
      // Once the data-section length is there, the length it calls for.
      EXPECT_EQ(report.expected,
                size >= 55 ? static_cast<int64_t>(file.size()) : 0);
      // The parts hold the bytes there are, and the last is cut.
      uint32_t present = 0;
      for (const DecodeReport::Part& part : report.parts) {
        present += part.present;
      }
      // The parts hold exactly the bytes present, with nothing skipped and nothing counted twice.
      EXPECT_EQ(present, size);
      ASSERT_FALSE(report.parts.empty());
      EXPECT_LT(report.parts.back().present, report.parts.back().size);
    }
  }
}

TEST(DecodeVariableFileTest, IgnoresTrailingBytesTypeAndLowFlagBits) {
  Fixture fixture;
  // Type 4 is none of the named types, and 0x7F sets every flag bit except the archive bit; the
  // decoder rejects neither.
  fixture.type = 4;
  fixture.flag = 0x7F;
  Bytes file = fixture.bytes();
  // Two bytes after the checksum, which the report counts as trailing.
  file.insert(file.end(), {0xDE, 0xAD});
  const Decoded decoded = decode(file);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.payload, fixture.payload);
  EXPECT_EQ(decoded.header.type_id, 4);
  EXPECT_EQ(decoded.header.archived, 0);
  EXPECT_EQ(decoded.report.trailing, 2U);
}

TEST(DecodeVariableFileTest, EntryHeaderSizeElevenInBothLayouts) {
  // Declared 11 but laid out with version and flag: read like 13.
  Fixture with_flag;
  // D = 22 and L = 5 = D - 17 match the long layout, so the version and flag are read even though
  // H says 11.
  with_flag.h = 11;
  Decoded decoded = decode(with_flag.bytes());
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.header.header_size, 11);
  EXPECT_EQ(decoded.header.version, 3);
  EXPECT_EQ(decoded.header.archived, 1);
  EXPECT_EQ(decoded.payload, with_flag.payload);

  // Without version and flag bytes: D = N + 17, lengths D - 15.
  Fixture short_entry;
  // Here D = 20 and L = 5 = D - 15, and every part after the name moves two bytes earlier.
  short_entry.h = 11;
  short_entry.version_and_flag = false;
  decoded = decode(short_entry.bytes());
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(parts_of(decoded.report),
            "signature@0+8 marker@8+3 comment@11+42 D@53+2 H@55+2 L@57+2 "
            "type@59+1 name@60+8 L2@68+2 P@70+2 payload@72+3 checksum@75+2");
  EXPECT_EQ(decoded.header.header_size, 11);
  EXPECT_EQ(decoded.header.version, 0);
  EXPECT_EQ(decoded.header.archived, 0);
  EXPECT_EQ(Bytes(decoded.header.name.begin(), decoded.header.name.end()),
            (Bytes{'A', 'B', '_', 'C', 0, 0, 0, 0}));
  EXPECT_EQ(decoded.payload, short_entry.payload);

  // Each change breaks one later check in the short layout: L2 of 7 against L = 5, P of 5 against
  // 3, or the checksum.
  for (auto change :
       {+[](Fixture& f) { f.l2 = 7; }, +[](Fixture& f) { f.p = 5; },
        +[](Fixture& f) { f.checksum_delta = 1; }}) {
    Fixture broken = short_entry;
    change(broken);
    EXPECT_FALSE(decode(broken.bytes()).ok);
  }
}

TEST(DecodeVariableFileTest, GivesBackWhatTheEncoderWrote) {
  // A 41-character comment is padded, a 42-character one fills the field exactly, and a
  // 50-character one overflows it.
  const std::string c41(41, 'x');
  const std::string c42(42, 'y');
  const std::string c50(50, 'z');  // cut to the field's 42 bytes
  struct HeaderCase {
    std::string name;
    std::string comment;
    uint8_t type;
    uint8_t version;
    uint8_t archived;
  };
  // "_hi_" as a comment keeps its "_" bytes, because only the name is converted.
  const HeaderCase headers[] = {
      {"A", "", TYPE_PROTECTED_PROGRAM, 0, 0},
      {"MY_VAR", c41, TYPE_PROGRAM, 255, 1},
      {"a_b_c_d_", c42, TYPE_APPVAR, 7, 0},
      {"EIGHTCHR", c50, 4, 1, 1},
      {"", "_hi_", TYPE_APPVAR, 0, 1},
  };
  for (const HeaderCase& h : headers) {
    // Payload sizes from empty up to MAX_PAYLOAD, whose file fills the BUFFER_CAPACITY-sized
    // output exactly.
    for (size_t n : {0U, 1U, 300U, MAX_PAYLOAD}) {
      SCOPED_TRACE(testing::Message() << h.name << " payload " << n);
      VariableHeader header = make_header(h.name, h.comment);
      header.type_id = h.type;
      header.version = h.version;
      header.archived = h.archived;
      const Bytes payload = counting_bytes(n, 0xF0);
      ByteBuffer input(BUFFER_CAPACITY);
      input.append_bytes(payload.data(), static_cast<uint32_t>(n));
      ByteBuffer file(BUFFER_CAPACITY);
      ASSERT_TRUE(encode_variable_file(header, input, file));

      const Decoded decoded =
          decode(Bytes(file.data(), file.data() + file.length()));
      ASSERT_TRUE(decoded.ok);
      EXPECT_EQ(decoded.payload, payload);
      // The header comes back as the encoder normalized it, but for the
      // name's "[" which reads back as "_".
      replace_byte(NAME_SIZE, header.name.data(), '[', '_');
      EXPECT_EQ(decoded.header.comment, header.comment);
      EXPECT_EQ(decoded.header.name, header.name);
      EXPECT_EQ(decoded.header.header_size, 13);
      EXPECT_EQ(decoded.header.type_id, h.type);
      EXPECT_EQ(decoded.header.version, h.version);
      EXPECT_EQ(decoded.header.archived, h.archived);
    }
  }
}

}  // namespace

namespace {

// Published programs and appvars, with what the cases say of each (cases/,
// from their MANIFEST.tsv): every file that reads decodes to the fields and
// the payload given, and encoding what it decoded to gives back its data
// section and checksum byte for byte; groups, lists and files that are not
// variable files fail.
TEST(DecodeVariableFileTest, RealFiles) {
  // read_cases() loads the corpus. Without a corpus the test is skipped and reports the table's
  // reason.
  const CaseTable table = read_cases();
  if (table.corpus.empty()) GTEST_SKIP() << table.no_corpus;
  int decoded_files = 0;
  for (const Case& c : table.corpus) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decode(c.input);
    const nlohmann::json& fields = c.result["fields"];
    // Decoding must succeed exactly for the cases whose "fields" entry is not null.
    ASSERT_EQ(decoded.ok, !fields.is_null());
    if (!decoded.ok) continue;
    ++decoded_files;
    EXPECT_EQ(decoded.payload, c.output);
    const auto& name = decoded.header.name;
    // The name up to its first zero byte, compared as hex with the manifest.
    const Bytes stored(name.begin(), std::find(name.begin(), name.end(), 0));
    EXPECT_EQ(hex_of(stored), fields["name"]["hex"]);
    EXPECT_EQ(decoded.header.header_size, fields["header_size"]);
    EXPECT_EQ(decoded.header.type_id, fields["type"]);
    EXPECT_EQ(decoded.header.version, fields["version"]);
    EXPECT_EQ(decoded.header.archived, fields["archived"]);

    VariableHeader header = decoded.header;
    // Re-encodes the decoded header, turning each "_" of the name back into "[".
    const Bytes again = encode(header, decoded.payload);
    ASSERT_EQ(again.size(), decoded.payload.size() + 76);
    // Compares from offset 53 on: D, the data section and the checksum. The signature, marker and
    // comment are left out. Slicing the input to the same length also ignores any bytes after its
    // checksum.
    EXPECT_EQ(slice(again, 53, again.size() - 53),
              slice(c.input, 53, again.size() - 53));
  }
  // At least one corpus file must decode, so a corpus made up only of rejected files does not
  // pass.
  EXPECT_GT(decoded_files, 0);
}

}  // namespace
