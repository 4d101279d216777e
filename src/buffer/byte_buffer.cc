#include "buffer/byte_buffer.h"

#include <algorithm>
#include <cstring>

#include "buffer/platform.h"

ByteBuffer::ByteBuffer(uint32_t capacity)
    : data_(new uint8_t[capacity]), capacity_(capacity) {}

ByteBuffer& ByteBuffer::append_word(uint32_t v) {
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
  const uint32_t fits = n < room ? n : room;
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

uint16_t ByteBuffer::sum_range(uint32_t start, uint32_t end) {
  // A range outside the written bytes would read past them.
  if (start > end || end > length_) {
    underflow_ = true;
    return 0;
  }
  // At most 65536 bytes of 255 each: the sum cannot wrap a uint32_t.
  uint32_t sum = 0;
  for (uint32_t i = start; i < end; ++i) sum += data_[i];
  return static_cast<uint16_t>(sum & 0xFFFF);
}

bool read_stream(std::FILE* in, ByteBuffer& buffer) {
  uint8_t block[16384];
  bool more = true;
  while (more && !buffer.overflow()) {
    // One byte beyond the room left tells that the input does not fit.
    const size_t wanted =
        std::min<size_t>(sizeof block, size_t{buffer.room()} + 1);
    const size_t got = std::fread(block, 1, wanted, in);
    buffer.append_bytes(block, static_cast<uint32_t>(got));
    more = got == wanted;
  }
  const bool failed = std::ferror(in) != 0;
  std::clearerr(in);
  return buffer.is_good() && !failed;
}

bool write_stream(std::FILE* out, ByteBuffer& buffer) {
  bool failed = false;
  if (buffer.is_good()) {
    const uint32_t n = buffer.unread_length();
    failed = std::fwrite(buffer.unread_data(), 1, n, out) != n;
    buffer.skip(n);
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) failed = true;
  buffer.clear_underflow();
  return !buffer.overflow() && !failed;
}

bool read_input(const std::string& path, ByteBuffer& buffer) {
  if (path == STDIO_NAME) return read_stream(binary_standard_input(), buffer);
  const UniqueFile file = open_input_file(path);
  return file != nullptr && read_stream(file.get(), buffer);
}

bool write_output(const std::string& path, ByteBuffer& buffer) {
  // An incomplete image is never written, and nothing is opened for it.
  if (buffer.overflow()) return false;
  if (path == STDIO_NAME) return write_stream(binary_standard_output(), buffer);
  OutputFile file;
  return file.open(path) && write_stream(file.stream(), buffer) &&
         file.commit();
}
