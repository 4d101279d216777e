#include "buffer/byte_buffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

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

// A stream buffer whose every read fails the way a file buffer's does.
class ThrowingReadBuffer : public std::streambuf {
 protected:
  int_type underflow() override { throw std::runtime_error("read error"); }
};

// A stream buffer that accepts `room` bytes and then fails every write.
class FullWriteBuffer : public std::streambuf {
 public:
  explicit FullWriteBuffer(size_t room) : room_(room) {}
  std::string written;

 protected:
  int_type overflow(int_type c) override {
    if (written.size() == room_) return traits_type::eof();
    written.push_back(traits_type::to_char_type(c));
    return c;
  }

 private:
  size_t room_;
};

TEST(ReadStreamTest, TakesEveryByteValueUnformatted) {
  const Bytes all = counting_bytes(256);
  std::istringstream in(std::string(all.begin(), all.end()));
  in.setstate(std::ios::eofbit);  // the stream's state is cleared afterwards
  ByteBuffer buffer(BUFFER_CAPACITY);
  EXPECT_TRUE(read_stream(in, buffer));
  EXPECT_EQ(contents(buffer), all);
  EXPECT_TRUE(in.good());
}

TEST(ReadStreamTest, ConsumesTheWholeInputWhenTheBufferIsFull) {
  std::istringstream in("abcdef");
  ByteBuffer buffer(4);
  buffer.append_byte('x');
  EXPECT_FALSE(read_stream(in, buffer));
  EXPECT_EQ(contents(buffer), (Bytes{'x', 'a', 'b', 'c'}));
  EXPECT_TRUE(buffer.overflow());
  EXPECT_EQ(in.rdbuf()->in_avail(), 0);
}

TEST(ReadStreamTest, ReadErrorIsAFailureNotAnException) {
  ThrowingReadBuffer failing;
  std::istream in(&failing);
  ByteBuffer buffer(16);
  EXPECT_FALSE(read_stream(in, buffer));
  EXPECT_EQ(buffer.length(), 0U);
}

TEST(WriteStreamTest, WritesTheUnreadBytes) {
  ByteBuffer buffer(8);
  fill(buffer, {0, 0x0A, 0xFF});
  std::ostringstream out;
  EXPECT_TRUE(write_stream(out, buffer));
  EXPECT_EQ(out.str(), std::string("\0\n\xFF", 3));
  EXPECT_TRUE(buffer.is_good());  // the read that ended the loop is forgiven

  ByteBuffer partly_read(8);
  fill(partly_read, {1, 2, 3});
  uint8_t b = 0;
  partly_read.read_byte(b);
  std::ostringstream rest;
  EXPECT_TRUE(write_stream(rest, partly_read));
  EXPECT_EQ(rest.str(), "\x02\x03");
}

TEST(WriteStreamTest, FailsOnOverflowAndOnEveryKindOfWriteError) {
  ByteBuffer overflowed(2);
  fill(overflowed, {1, 2, 3});
  std::ostringstream out;
  EXPECT_FALSE(write_stream(out, overflowed));
  EXPECT_EQ(out.str(), "");

  ByteBuffer buffer(8);
  fill(buffer, {1, 2, 3});
  FullWriteBuffer full(2);
  std::ostream to_full(&full);
  EXPECT_FALSE(write_stream(to_full, buffer));
  EXPECT_EQ(full.written, "\x01\x02");

  ByteBuffer again(8);
  fill(again, {1});
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_FALSE(write_stream(broken, again));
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
    EXPECT_EQ(contents(buffer),
              Bytes(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(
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
  EXPECT_FALSE(write_output("/dev/full", buffer));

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
