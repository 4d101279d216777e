// A bounded byte buffer with sticky error flags: the cursor every stage reads
// and appends through.
//
// The buffer never fails loudly. A write that does not fit sets `overflow`,
// a read past the written bytes sets `underflow`, and the operation otherwise
// does nothing; a caller runs a whole series of operations and then asks
// `is_good()` once. Nothing but `write_stream` ever clears a flag, and that
// clears only `underflow`.
//
// Invariant: read_pos <= length <= capacity.
#ifndef WRAP8X_BUFFER_BYTE_BUFFER_H_
#define WRAP8X_BUFFER_BYTE_BUFFER_H_

#include <cstdint>
#include <memory>

// The size of both working buffers: it bounds the input that can be read and
// the variable file that can be written.
inline constexpr uint32_t BUFFER_CAPACITY = 65536;

// As an input path, standard input; as an output path, standard output
// (file_transfer.h). Here rather than there so that the pure core, which
// does no I/O, can name it too.
inline constexpr const char* STDIO_NAME = ".";

class ByteBuffer {
 public:
  explicit ByteBuffer(uint32_t capacity);
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  ByteBuffer& append_byte(uint8_t b) {
    if (length_ == capacity_) {
      overflow_ = true;
    } else {
      data_[length_++] = b;
    }
    return *this;
  }

  // Appends v as a little-endian 16-bit word. A value of 65536 or more, or
  // fewer than two free bytes, is refused whole: not even the low byte lands.
  ByteBuffer& append_word(uint32_t v);

  // Appends n bytes from p; stops at the first byte that finds the buffer
  // full, keeping the bytes before it.
  ByteBuffer& append_bytes(const uint8_t* p, uint32_t n);

  // Appends all written bytes of `other`, whatever its read position. Each
  // byte that does not fit is refused; appending a buffer to itself appends
  // nothing.
  ByteBuffer& append_buffer(const ByteBuffer& other);

  ByteBuffer& read_byte(uint8_t& out) {
    if (read_pos_ >= length_) {
      underflow_ = true;
    } else {
      out = data_[read_pos_++];
    }
    return *this;
  }

  // Reads a little-endian 16-bit word; with fewer than two bytes left it reads
  // nothing at all.
  ByteBuffer& read_word(uint32_t& out);

  // Reads n bytes into out. With fewer than n left it reads nothing at all.
  ByteBuffer& read_bytes(uint8_t* out, uint32_t n);

  // Reads n bytes and appends them to `destination` (see append_bytes). With
  // fewer than n left, or `destination` this very buffer, nothing moves and
  // `underflow` is set.
  ByteBuffer& read_into(ByteBuffer& destination, uint32_t n);

  // Marks n bytes as read without copying them; with fewer than n left it
  // marks none.
  ByteBuffer& skip(uint32_t n);

  // The room() bytes after the written ones, for a reader that fills them in
  // place; mark_appended(n) then counts the first n as written. More than
  // room() is refused and sets `overflow`.
  uint8_t* unwritten() { return data_.get() + length_; }
  ByteBuffer& mark_appended(uint32_t n);

  // The sum of the bytes at [start, end), each taken as 0..255, modulo 65536.
  // Leaves read_pos() as it found it. A range that is not within the written
  // bytes sets `underflow` and sums to 0.
  [[nodiscard]] uint16_t sum_range(uint32_t start, uint32_t end);

  [[nodiscard]] bool is_good() const { return !underflow_ && !overflow_; }

  void clear_underflow() { underflow_ = false; }

  const uint8_t* data() const { return data_.get(); }
  const uint8_t* unread_data() const { return data_.get() + read_pos_; }
  uint32_t unread_length() const { return length_ - read_pos_; }
  uint32_t room() const { return capacity_ - length_; }
  uint32_t read_pos() const { return read_pos_; }
  uint32_t length() const { return length_; }
  bool underflow() const { return underflow_; }
  bool overflow() const { return overflow_; }

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint32_t read_pos_ = 0;
  uint32_t capacity_;
  uint32_t length_ = 0;
  bool underflow_ = false;
  bool overflow_ = false;
};

#endif  // WRAP8X_BUFFER_BYTE_BUFFER_H_
