#include "buffer/byte_buffer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

ByteBuffer::ByteBuffer(uint32_t capacity)
    : data_(std::make_unique_for_overwrite<uint8_t[]>(capacity)),
      capacity_(capacity) {}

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

using Traits = std::char_traits<char>;

bool read_stream(std::istream& in, ByteBuffer& buffer) {
  bool read_failed = false;
  std::streambuf* source = in.rdbuf();
  if (source == nullptr) {
    read_failed = true;
  } else {
    // sbumpc() is inline while the stream buffer holds bytes, so the
    // byte-at-a-time loop costs little. A file buffer reports a failing
    // read(2) by throwing from underflow(); that must not escape.
    try {
      for (Traits::int_type c = source->sbumpc(); c != Traits::eof();
           c = source->sbumpc()) {
        buffer.append_byte(static_cast<uint8_t>(c));
      }
    } catch (...) {
      read_failed = true;
    }
  }
  in.clear();
  return buffer.is_good() && !read_failed;
}

bool write_stream(std::ostream& out, ByteBuffer& buffer) {
  std::streambuf* sink = out.rdbuf();
  bool write_failed = sink == nullptr || !out.good();
  if (!write_failed) {
    try {
      uint8_t b = 0;
      while (buffer.read_byte(b).is_good()) {
        if (sink->sputc(static_cast<char>(b)) == Traits::eof()) {
          write_failed = true;
          break;
        }
      }
    } catch (...) {
      write_failed = true;
    }
    if (!out.flush()) write_failed = true;
  }
  buffer.clear_underflow();
  return !buffer.overflow() && !write_failed;
}

bool read_input(const std::string& path, ByteBuffer& buffer) {
  if (path == STDIO_NAME) {
    bool ok = read_stream(std::cin, buffer);
    // Synchronized with C stdio, std::cin shows a failing read only as the
    // end of its input; the error stays on stdin's own indicator.
    if (std::ferror(stdin) != 0) {
      ok = false;
      std::clearerr(stdin);
    }
    return ok;
  }
  std::ifstream file(path, std::ios::in | std::ios::binary);
  if (!file.is_open()) return false;
  return read_stream(file, buffer);
}

namespace {

// Only a plain file is removed: never a device such as /dev/full, a pipe, or
// a symbolic link (whose target was what got written).
void remove_if_regular_file(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_regular_file(
          std::filesystem::symlink_status(path, error))) {
    std::remove(path.c_str());
  }
}

}  // namespace

bool write_output(const std::string& path, ByteBuffer& buffer) {
  // An incomplete image is never written, and nothing is truncated for it.
  if (buffer.overflow()) return false;
  if (path == STDIO_NAME) {
    bool ok = write_stream(std::cout, buffer);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) ok = false;
    return ok;
  }
  std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  bool ok = write_stream(file, buffer);
  file.close();
  if (file.fail()) ok = false;
  if (!ok) remove_if_regular_file(path);
  return ok;
}
