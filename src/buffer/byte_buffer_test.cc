/*
 * Tests ByteBuffer's sticky flags and its all-or-nothing rules. Each test builds a small buffer,
 * chains calls that run past its capacity or its written bytes, and then checks the contents, read
 * position and flags. contents() and fill() from test_util give and set the written bytes, and the
 * expectations are compared against them.
 */
#include "byte_buffer.h"

#include <gtest/gtest.h>

#include "test_util.h"

namespace {

// Capacity 3: the fourth append is refused and sets overflow. The later successful read touches
// only underflow, so overflow stays set.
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
  // Each row starts from a 4-byte buffer with prefill bytes already written, so the free room is 4
  // - prefill. Prefill 2 fits a word exactly, while prefill 3 leaves one byte and the word is
  // refused whole.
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
    // Expected is the prefill followed by only the appended bytes, so a stray low byte from a
    // refused word would show up as an extra element.
    expected.insert(expected.end(), c.appended.begin(), c.appended.end());
    EXPECT_EQ(contents(buffer), expected);
    EXPECT_EQ(buffer.overflow(), c.overflow);
  }
}

TEST(ByteBufferTest, AppendBytesKeepsWhatFits) {
  const Bytes five = {1, 2, 3, 4, 5};
  ByteBuffer buffer(4);
  // A null pointer with length 0 must leave the buffer good and empty.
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

  // The buffer holds 4 of 5 bytes, so only the first byte of the second copy (7) lands and
  // overflow is set.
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
  // With one byte left the word read fails: word keeps 77 and read_pos stays 2.
  buffer.read_word(word);  // one byte left
  EXPECT_EQ(word, 77U);
  EXPECT_EQ(buffer.read_pos(), 2U);
  EXPECT_TRUE(buffer.underflow());

  // Underflow does not block reads that fit, so the next byte is still read.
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

  // Empty ranges sum to 0 and set no flag, even when they start past zero.
  EXPECT_EQ(buffer.sum_range(0, 0), 0);
  EXPECT_EQ(buffer.sum_range(10, 10), 0);
  EXPECT_EQ(buffer.sum_range(0, 2), 510);
  // 300 × 255 = 76500, which wraps to 76500 − 65536 = 10964.
  EXPECT_EQ(buffer.sum_range(0, 300), (300 * 255) % 65536);
  EXPECT_EQ(buffer.read_pos(), 2U);
  EXPECT_TRUE(buffer.is_good());

  // The end is 301, one past the 300 written bytes, so the sum is 0 and underflow is set.
  EXPECT_EQ(buffer.sum_range(0, 301), 0);
  EXPECT_TRUE(buffer.underflow());
}

}  // namespace
