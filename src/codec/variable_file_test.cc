#include "codec/variable_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace {

// Copies `text` with its zero terminator into a field, as much as fits, and
// fills the rest of the field with junk that must not reach the file.
template <size_t N>
void set_field(std::array<uint8_t, N>& field, const std::string& text) {
  field.fill(0xCC);
  std::memcpy(field.data(), text.c_str(), std::min(text.size() + 1, N));
}

VariableHeader make_header(const std::string& name,
                           const std::string& comment = "") {
  VariableHeader header;
  set_field(header.comment, comment);
  set_field(header.name, name);
  return header;
}

Bytes encode(VariableHeader header, const Bytes& payload, bool* ok = nullptr) {
  ByteBuffer input(BUFFER_CAPACITY);
  input.append_bytes(payload.data(), static_cast<uint32_t>(payload.size()));
  ByteBuffer output(BUFFER_CAPACITY);
  const bool result = encode_variable_file(header, input, output);
  if (ok != nullptr) *ok = result;
  return Bytes(output.data(), output.data() + output.length());
}

Bytes slice(const Bytes& bytes, size_t offset, size_t size) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(EncodeVariableFileTest, EmptyPayloadGivesTheWholeMinimalFile) {
  bool ok = false;
  const Bytes file = encode(make_header("A"), {}, &ok);
  EXPECT_TRUE(ok);
  Bytes expected = text_bytes("**TI83F*");
  expected.insert(expected.end(), {0x1A, 0x0A, 0x00});
  expected.insert(expected.end(), 42, ' ');
  expected.insert(expected.end(), {0x13, 0x00,                            // D
                                   0x0D, 0x00, 0x02, 0x00, 0x06,          // H, L, type
                                   0x41, 0, 0, 0, 0, 0, 0, 0,             // name
                                   0x00, 0x00, 0x02, 0x00, 0x00, 0x00,    // ver, flag, L, N
                                   0x58, 0x00});                          // checksum
  EXPECT_EQ(file, expected);
}

TEST(EncodeVariableFileTest, ChecksumAddsBytesAsUnsignedValues) {
  const Bytes file = encode(make_header("A"), {0xFF});
  ASSERT_EQ(file.size(), 77U);
  EXPECT_EQ(slice(file, 55, 20),
            (Bytes{0x0D, 0x00, 0x03, 0x00, 0x06, 0x41, 0, 0, 0, 0, 0, 0, 0,
                   0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0xFF}));
  EXPECT_EQ(slice(file, 75, 2), (Bytes{0x5A, 0x01}));  // 346
}

TEST(EncodeVariableFileTest, LengthsFollowThePayload) {
  const Bytes payload = counting_bytes(300);
  const Bytes file = encode(make_header("A"), payload);
  ASSERT_EQ(file.size(), 376U);
  EXPECT_EQ(slice(file, 53, 2), (Bytes{0x3F, 0x01}));  // D = 319
  EXPECT_EQ(slice(file, 57, 2), (Bytes{0x2E, 0x01}));  // N + 2 = 302
  EXPECT_EQ(slice(file, 70, 2), (Bytes{0x2E, 0x01}));
  EXPECT_EQ(slice(file, 72, 2), (Bytes{0x2C, 0x01}));  // N = 300
  EXPECT_EQ(slice(file, 74, 300), payload);
  uint32_t sum = 0;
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
  const Case cases[] = {
      {"AB_C", {0x41, 0x42, 0x5B, 0x43, 0, 0, 0, 0}},
      {"", {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a_b_c_d_", {0x61, 0x5B, 0x62, 0x5B, 0x63, 0x5B, 0x64, 0x5B}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VariableHeader header = make_header(c.name);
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
  Bytes file = encode(header, {});
  EXPECT_EQ(file[59], TYPE_APPVAR);
  EXPECT_EQ(file[68], 0xFF);
  EXPECT_EQ(file[69], 0x80);

  header.archived = 7;  // any nonzero value means archived
  header.type_id = 4;   // unchecked
  header.header_size = 11;
  file = encode(header, {});
  EXPECT_EQ(file[69], 0x80);
  EXPECT_EQ(file[59], 4);
  EXPECT_EQ(slice(file, 55, 2), (Bytes{0x0B, 0x00}));
}

TEST(EncodeVariableFileTest, LargestPayloadFillsTheBufferExactly) {
  bool ok = false;
  const Bytes payload = counting_bytes(MAX_PAYLOAD, 1);
  const Bytes file = encode(make_header("BIG"), payload, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(file.size(), 65536U);
  EXPECT_EQ(slice(file, 53, 2), (Bytes{0xC7, 0xFF}));  // D = 65479
  EXPECT_EQ(slice(file, 74, MAX_PAYLOAD), payload);

  encode(make_header("BIG"), counting_bytes(MAX_PAYLOAD + 1), &ok);
  EXPECT_FALSE(ok);
}

TEST(EncodeVariableFileTest, PayloadTooLargeForTheLengthWordFails) {
  // With a roomier output the 16-bit data-section length is what refuses.
  VariableHeader header = make_header("A");
  ByteBuffer input(70000);
  const Bytes payload = counting_bytes(65517);
  input.append_bytes(payload.data(), 65517);
  ByteBuffer output(140000);
  EXPECT_FALSE(encode_variable_file(header, input, output));

  ByteBuffer smaller(70000);
  smaller.append_bytes(payload.data(), 65516);  // D = 65535
  ByteBuffer output2(140000);
  EXPECT_TRUE(encode_variable_file(header, smaller, output2));
}

}  // namespace
