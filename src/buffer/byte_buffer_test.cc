#include "buffer/byte_buffer.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>

#include "buffer/platform.h"
#include "test_util.h"

namespace {

Bytes contents(const ByteBuffer& buffer) {
  return Bytes(buffer.data(), buffer.data() + buffer.length());
}

void fill(ByteBuffer& buffer, const Bytes& bytes) {
  buffer.append_bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST(ByteBufferTest, AppendByteRefusesWhenFullAndFlagSticks) {
  ByteBuffer buffer(3);
  EXPECT_TRUE(buffer.is_good());
  buffer.append_byte(1).append_byte(2).append_byte(3).append_byte(4);
  EXPECT_EQ(contents(buffer), (Bytes{1, 2, 3}));
  EXPECT_TRUE(buffer.overflow());
  EXPECT_FALSE(buffer.underflow());
  EXPECT_FALSE(buffer.is_good());

  // Reading does not clear a write's flag.
  uint8_t b = 0;
  buffer.read_byte(b);
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(buffer.overflow());
}

TEST(ByteBufferTest, AppendWordIsAllOrNothing) {
  struct Case {
    uint32_t prefill;  // bytes already written into a 4-byte buffer
    uint32_t value;
    Bytes appended;
    bool overflow;
  };
  const Case cases[] = {
      {0, 0xFFFF, {0xFF, 0xFF}, false},
      {0, 0x1234, {0x34, 0x12}, false},
      {2, 0x00AB, {0xAB, 0x00}, false},  // exactly two free bytes
      {0, 0x10000, {}, true},
      {0, 0xFFFFFFFF, {}, true},
      {3, 0x0001, {}, true},  // one free byte: not even the low byte lands
      {4, 0x0001, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "prefill " << c.prefill << " value 0x"
                                    << std::hex << c.value);
    ByteBuffer buffer(4);
    Bytes expected = counting_bytes(c.prefill, 0x10);
    fill(buffer, expected);
    buffer.append_word(c.value);
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(contents(buffer), expected);
    EXPECT_EQ(buffer.overflow(), c.overflow);
  }
}

TEST(ByteBufferTest, AppendBytesKeepsWhatFits) {
  const Bytes five = {1, 2, 3, 4, 5};
  ByteBuffer buffer(4);
  buffer.append_bytes(nullptr, 0);
  EXPECT_TRUE(buffer.is_good());
  EXPECT_EQ(buffer.length(), 0U);

  buffer.append_bytes(five.data(), 5);
  EXPECT_EQ(contents(buffer), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(buffer.overflow());
}

TEST(ByteBufferTest, AppendBufferCopiesAllWrittenBytesOfTheOther) {
  ByteBuffer other(8);
  fill(other, {7, 8, 9});
  uint8_t b = 0;
  other.read_byte(b);  // the other's read position does not matter

  ByteBuffer buffer(5);
  buffer.append_byte(1).append_buffer(other);
  EXPECT_EQ(contents(buffer), (Bytes{1, 7, 8, 9}));
  EXPECT_TRUE(buffer.is_good());
  EXPECT_EQ(other.read_pos(), 1U);
  EXPECT_EQ(contents(other), (Bytes{7, 8, 9}));

  buffer.append_buffer(other);
  EXPECT_EQ(contents(buffer), (Bytes{1, 7, 8, 9, 7}));
  EXPECT_TRUE(buffer.overflow());
}

TEST(ByteBufferTest, AppendBufferToItselfAppendsNothing) {
  ByteBuffer buffer(8);
  fill(buffer, {1, 2});
  buffer.append_buffer(buffer);
  EXPECT_EQ(contents(buffer), (Bytes{1, 2}));
  EXPECT_TRUE(buffer.overflow());
}

TEST(ByteBufferTest, ReadsPastTheEndLeaveOutputAndPositionAlone) {
  ByteBuffer buffer(8);
  fill(buffer, {0x34, 0x12, 0xAB});
  uint32_t word = 0;
  uint8_t byte = 0;
  buffer.read_word(word);
  EXPECT_EQ(word, 0x1234U);
  EXPECT_TRUE(buffer.is_good());

  word = 77;
  buffer.read_word(word);  // one byte left
  EXPECT_EQ(word, 77U);
  EXPECT_EQ(buffer.read_pos(), 2U);
  EXPECT_TRUE(buffer.underflow());

  buffer.read_byte(byte);  // a short read does not stop later reads
  EXPECT_EQ(byte, 0xAB);
  byte = 5;
  buffer.read_byte(byte);
  EXPECT_EQ(byte, 5);
  EXPECT_EQ(buffer.read_pos(), 3U);
  EXPECT_TRUE(buffer.underflow());
  EXPECT_FALSE(buffer.overflow());
}

TEST(ByteBufferTest, SumRangeAddsUnsignedBytesModulo65536) {
  ByteBuffer buffer(400);
  fill(buffer, Bytes(300, 0xFF));
  uint8_t b = 0;
  buffer.read_byte(b).read_byte(b);

  EXPECT_EQ(buffer.sum_range(0, 0), 0);
  EXPECT_EQ(buffer.sum_range(10, 10), 0);
  EXPECT_EQ(buffer.sum_range(0, 2), 510);
  EXPECT_EQ(buffer.sum_range(0, 300), (300 * 255) % 65536);
  EXPECT_EQ(buffer.read_pos(), 2U);
  EXPECT_TRUE(buffer.is_good());

  EXPECT_EQ(buffer.sum_range(0, 301), 0);
  EXPECT_TRUE(buffer.underflow());
}

// A file opened with `mode` ("rb" or "wb") holding `bytes`, at its start.
UniqueFile file_holding(const TempDir& dir, const Bytes& bytes,
                        const char* mode) {
  const std::string path = dir.file("stream");
  if (!write_file(path, bytes)) return nullptr;
  return UniqueFile(std::fopen(path.c_str(), mode));
}

class StreamTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  TempDir dir_;
};

TEST_F(StreamTest, ReadTakesEveryByteValueUnformatted) {
  const Bytes all = counting_bytes(256);
  const UniqueFile in = file_holding(dir_, all, "rb");
  ASSERT_NE(in, nullptr);
  ByteBuffer buffer(BUFFER_CAPACITY);
  EXPECT_TRUE(read_stream(in.get(), buffer));
  EXPECT_EQ(contents(buffer), all);
  EXPECT_EQ(std::feof(in.get()), 0);  // the indicators are cleared afterwards
}

TEST_F(StreamTest, ReadStopsAtTheFirstByteThatDoesNotFit) {
  const UniqueFile in =
      file_holding(dir_, {'a', 'b', 'c', 'd', 'e', 'f'}, "rb");
  ASSERT_NE(in, nullptr);
  ByteBuffer buffer(4);
  buffer.append_byte('x');
  EXPECT_FALSE(read_stream(in.get(), buffer));
  EXPECT_EQ(contents(buffer), (Bytes{'x', 'a', 'b', 'c'}));
  EXPECT_TRUE(buffer.overflow());
  // "d" told that the input does not fit; nothing after it was read.
  EXPECT_EQ(std::ftell(in.get()), 4);
}

// A stream that reads from a descriptor open for writing only: every read
// fails in the system call. (Windows' C runtime refuses to read a "wb" stream
// without calling the system, and without flagging an error.)
UniqueFile unreadable_stream(const TempDir& dir) {
  const std::string path = dir.file("stream");
  if (!write_file(path, {1, 2, 3})) return nullptr;
#ifdef _WIN32
  const int fd = _wopen(fs_path(path).c_str(), _O_WRONLY | _O_BINARY);
  return UniqueFile(fd < 0 ? nullptr : _fdopen(fd, "rb"));
#else
  return UniqueFile(std::fopen(path.c_str(), "wb"));
#endif
}

TEST_F(StreamTest, ReadErrorIsAFailure) {
  const UniqueFile write_only = unreadable_stream(dir_);
  ASSERT_NE(write_only, nullptr);
  ByteBuffer buffer(16);
  EXPECT_FALSE(read_stream(write_only.get(), buffer));
  EXPECT_EQ(buffer.length(), 0U);
  EXPECT_EQ(std::ferror(write_only.get()), 0);
}

TEST_F(StreamTest, WriteTakesTheUnreadBytes) {
  ByteBuffer buffer(8);
  fill(buffer, {0, 0x0A, 0xFF});
  UniqueFile out = file_holding(dir_, {}, "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(write_stream(out.get(), buffer));
  EXPECT_TRUE(buffer.is_good());
  EXPECT_EQ(buffer.read_pos(), 3U);

  ByteBuffer partly_read(8);
  fill(partly_read, {1, 2, 3});
  uint8_t b = 0;
  partly_read.read_byte(b);
  EXPECT_TRUE(write_stream(out.get(), partly_read));
  out.reset();
  EXPECT_EQ(read_file(dir_.file("stream")), (Bytes{0, 0x0A, 0xFF, 2, 3}));
}

TEST_F(StreamTest, WriteFailsOnOverflowAndOnAWriteError) {
  ByteBuffer overflowed(2);
  fill(overflowed, {1, 2, 3});
  UniqueFile out = file_holding(dir_, {}, "wb");
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(write_stream(out.get(), overflowed));
  out.reset();
  EXPECT_EQ(read_file(dir_.file("stream")), Bytes{});

  ByteBuffer buffer(8);
  fill(buffer, {1, 2, 3});
  const UniqueFile read_only = file_holding(dir_, {}, "rb");
  ASSERT_NE(read_only, nullptr);
  EXPECT_FALSE(write_stream(read_only.get(), buffer));
}

TEST(ReadInputTest, ReadsFilesUpToTheCapacity) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  struct Case {
    size_t size;
    bool ok;
  };
  for (const Case c : {Case{0, true}, Case{65536, true}, Case{65537, false}}) {
    SCOPED_TRACE(c.size);
    const Bytes bytes = counting_bytes(c.size, 3);
    ASSERT_TRUE(write_file(dir.file("in.bin"), bytes));
    ByteBuffer buffer(BUFFER_CAPACITY);
    EXPECT_EQ(read_input(dir.file("in.bin"), buffer), c.ok);
    EXPECT_EQ(buffer.overflow(), !c.ok);
    EXPECT_EQ(
        contents(buffer),
        Bytes(bytes.begin(),
              bytes.begin() + std::min<std::ptrdiff_t>(
                                  static_cast<std::ptrdiff_t>(c.size), 65536)));
  }
}

TEST(ReadInputTest, FailsOnAMissingFileOrADirectory) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ByteBuffer buffer(16);
  EXPECT_FALSE(read_input(dir.file("missing.bin"), buffer));
  EXPECT_FALSE(read_input(dir.path(), buffer));
  EXPECT_EQ(buffer.length(), 0U);
}

TEST(WriteOutputTest, WritesTheBufferToAFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(write_file(dir.file("out.bin"), Bytes(100, 0xEE)));
  ByteBuffer buffer(16);
  fill(buffer, {0, 1, 0x1A});
  EXPECT_TRUE(write_output(dir.file("out.bin"), buffer));
  EXPECT_EQ(read_file(dir.file("out.bin")), (Bytes{0, 1, 0x1A}));
}

TEST(WriteOutputTest, FailuresLeaveNoFileBehind) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ByteBuffer buffer(16);
  fill(buffer, {1, 2, 3});
  EXPECT_FALSE(write_output(dir.file("no/such/dir/out.8xp"), buffer));
#ifndef _WIN32
  EXPECT_FALSE(write_output("/dev/full", buffer));
#endif

  // An image that did not fit is not written, and an existing file is kept.
  ASSERT_TRUE(write_file(dir.file("keep.8xp"), {9, 9}));
  ByteBuffer overflowed(2);
  fill(overflowed, {1, 2, 3});
  EXPECT_FALSE(write_output(dir.file("keep.8xp"), overflowed));
  EXPECT_EQ(read_file(dir.file("keep.8xp")), (Bytes{9, 9}));
  EXPECT_FALSE(write_output(dir.file("new.8xp"), overflowed));
  EXPECT_FALSE(std::filesystem::exists(dir.file("new.8xp")));
}

}  // namespace
