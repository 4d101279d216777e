/*
 * Implements ByteBuffer's bounded appends and reads. Each method first compares the request with
 * the free room (capacity_ - length_) or the unread count (length_ - read_pos_). On a shortfall it
 * sets the matching sticky flag and changes nothing else. It returns *this so that calls chain and
 * are checked once at the end. Because appends only raise length_ and reads only raise read_pos_,
 * the two differences stay non-negative and the unsigned subtractions never wrap.
 */
#include "byte_buffer.h"

#include <cstring>

// The array is not zero-filled, so only bytes below length_ ever hold defined values.
ByteBuffer::ByteBuffer(uint32_t capacity)
    : data_(new uint8_t[capacity]), capacity_(capacity) {}

ByteBuffer& ByteBuffer::append_word(uint32_t v) {
  // The size test and the room test are joined by "or", so one check refuses the whole word and no
  // low byte is written alone.
  if (v > 0xFFFF || capacity_ - length_ < 2) {
    overflow_ = true;
  } else {
    data_[length_] = static_cast<uint8_t>(v & 0xFF);
    data_[length_ + 1] = static_cast<uint8_t>(v >> 8);
    length_ += 2;
  }
  return *this;
}

ByteBuffer& ByteBuffer::append_bytes(const uint8_t* p, uint32_t n) {
  const uint32_t room = capacity_ - length_;
  // fits is min(n, room): with capacity 4, length 0 and n 5, four bytes are copied and overflow is
  // set.
  const uint32_t fits = n < room ? n : room;
  // The guard keeps a null p with n 0 away from memcpy.
  if (fits > 0) {
    std::memcpy(data_.get() + length_, p, fits);
    length_ += fits;
  }
  if (fits < n) overflow_ = true;
  return *this;
}

ByteBuffer& ByteBuffer::append_buffer(const ByteBuffer& other) {
  if (&other == this) {
    overflow_ = true;
    return *this;
  }
  return append_bytes(other.data(), other.length());
}

ByteBuffer& ByteBuffer::read_word(uint32_t& out) {
  if (length_ - read_pos_ < 2) {
    underflow_ = true;
  } else {
    out = data_[read_pos_] | static_cast<uint32_t>(data_[read_pos_ + 1]) << 8;
    read_pos_ += 2;
  }
  return *this;
}

ByteBuffer& ByteBuffer::read_bytes(uint8_t* out, uint32_t n) {
  if (length_ - read_pos_ < n) {
    underflow_ = true;
  } else if (n > 0) {
    std::memcpy(out, data_.get() + read_pos_, n);
    read_pos_ += n;
  }
  return *this;
}

ByteBuffer& ByteBuffer::read_into(ByteBuffer& destination, uint32_t n) {
  // A short destination only sets the destination's own overflow; this buffer still advances
  // read_pos_ by the full n.
  if (length_ - read_pos_ < n || &destination == this) {
    underflow_ = true;
  } else {
    destination.append_bytes(data_.get() + read_pos_, n);
    read_pos_ += n;
  }
  return *this;
}

ByteBuffer& ByteBuffer::skip(uint32_t n) {
  if (length_ - read_pos_ < n) {
    underflow_ = true;
  } else {
    read_pos_ += n;
  }
  return *this;
}

ByteBuffer& ByteBuffer::mark_appended(uint32_t n) {
  // Comparing against the remaining room, rather than length_ + n against capacity_, keeps a huge
  // n from wrapping past the test.
  if (n > capacity_ - length_) {
    overflow_ = true;
  } else {
    length_ += n;
  }
  return *this;
}

uint16_t ByteBuffer::sum_range(uint32_t start, uint32_t end) {
  // A range outside the written bytes would read past them.
  if (start > end || end > length_) {
    // A bad range is reported through underflow even though the sum reads nothing through the
    // cursor.
    underflow_ = true;
    return 0;
  }
  // A 16-bit sum wraps exactly modulo 65536, and a plain loop of 16-bit adds
  // over a local pointer is what the compiler turns into vector adds of
  // eight or sixteen lanes.
  const uint8_t* bytes = data_.get() + start;
  const size_t n = end - start;
  uint16_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint16_t>(sum + bytes[i]);
  return sum;
}
